# Splits `perf script` samples of delvasoft into what the main thread spent on
# drawing, on storing and on the rest, and what the other threads spent.
# A window-thread sample is drawing when any frame of its stack is drawing code
# (the views, the palette, Qt's painting and backing store), also when the
# storing pass asked for it or it reads the profile for a view; storing when
# the stack holds the storing pass or the profile files and no drawing frame.
#   perf script -i perf.data | awk -v main=TID -v hz=499 -f perf_split.awk
function flush() {
    if (tid == "") return
    if (tid != main) threads++
    else if (drawing) n["drawing"]++
    else if (storing) n["storing"]++
    else n["other"]++
    tid = ""
}
/^[^ \t]/ { flush(); tid = $2; drawing = 0; storing = 0; next }
/^[ \t]/ {
    if (tid != main) next
    if ($0 ~ /CDELVA_View|CRTraceView|RadargramImage|RadargramState|DisplayPalette|CColorPalette|QPainter|QRasterPaintEngine|QWidgetRepaintManager|QBackingStore|QXcbBackingStore|paintEvent|drawWidget|qt_memfill|comp_func|qt_blend|QPaintEngine/)
        drawing = 1
    else if ($0 ~ /StoringPass|CProfile::|StoreTrace|CMeaBuf|CPositionFiles|writeHeaders/)
        storing = 1
    next
}
END {
    flush()
    printf "main_drawing_s %.2f\nmain_storing_s %.2f\nmain_other_s %.2f\nother_threads_s %.2f\n",
        n["drawing"] / hz, n["storing"] / hz, n["other"] / hz, threads / hz
}
