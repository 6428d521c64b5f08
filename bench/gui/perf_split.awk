# Splits `perf script` samples of delvasoft into what the main thread spent on
# drawing, on storing and on the rest, and what the other threads spent.
# A sample goes to the nearest frame, from the leaf up, that names drawing or
# storing code; samples with neither are "other".
#   perf script -i perf.data | awk -v main=TID -v hz=499 -f perf_split.awk
function flush() {
    if (tid == "") return
    if (tid != main) { threads++; tid = ""; return }
    if (kind == "") kind = "other"
    n[kind]++
    tid = ""; kind = ""
}
/^[^ \t]/ { flush(); tid = $2; kind = ""; next }
/^[ \t]/ {
    if (tid != main || kind != "") next
    if ($0 ~ /CDELVA_View|CRTraceView|RadargramImage|RadargramState|DisplayPalette|CColorPalette|QPainter|QRasterPaintEngine|QWidgetRepaintManager|QBackingStore|QXcbBackingStore|QXcbWindow::|paintEvent|drawWidget|QImage|qt_memfill|comp_func|qt_blend|QFontEngine|QTextEngine|QPaintEngine/)
        kind = "drawing"
    else if ($0 ~ /StoringPass|CProfile::|StoreTrace|CMeaBuf|CPositionFiles|writeHeaders/)
        kind = "storing"
    next
}
END {
    flush()
    printf "main_drawing_s %.2f\nmain_storing_s %.2f\nmain_other_s %.2f\nother_threads_s %.2f\n",
        n["drawing"] / hz, n["storing"] / hz, n["other"] / hz, threads / hz
}
