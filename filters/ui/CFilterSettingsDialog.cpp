/*
 * Builds and runs one filter's settings dialog on top of a CFilterSettingsModel. The constructor
 * picks a trace window variant from the model and creates one widget per settings field, in field
 * order. It adds the custom gain editor or the time gain curve when the model asks for them, and
 * adds a trace selector. Each edit goes into the model first; ShowFields, ShowPreview and
 * ShowGainInfo then pull the model's state back into the widgets. m_widgets is indexed in step
 * with the model's fields, so both must keep the same length and order. Text fields are checked
 * only when the operator leaves them or presses OK, through ReadFields.
 */
#include "CFilterSettingsDialog.h"

#include "CCustomGainWindow.h"
#include "CFilter.h"
#include "CTimeGainWindow.h"
#include "CTraceSelector.h"
#include "CTraceWindow.h"
#include "PreviewState.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

CFilterSettingsDialog::CFilterSettingsDialog(CFilter& filter, PreviewState& preview, QWidget* parent)
    : QDialog(parent), m_model(filter, preview)
{
    setWindowTitle(QString::fromStdString(m_model.Caption()));
    auto* top = new QHBoxLayout;

    // The window subclass follows the model's variant. Any variant other than DC, Threshold and
    // TimeGain gets the plain window, which draws no marker and has no mouse picking.
    switch (m_model.TraceVariant()) {
    case CFilterSettingsModel::Variant::DC:
        m_trace = new CDCTraceWindow(this);
        break;
    case CFilterSettingsModel::Variant::Threshold:
        m_trace = new CThresholdTraceWindow(this);
        break;
    case CFilterSettingsModel::Variant::TimeGain:
        m_trace = new CTimeGainTraceWindow(this);
        break;
    default:
        m_trace = new CTraceWindow(this);
        break;
    }
    m_trace->setMinimumSize(160, 260);
    // With no traces the window is disabled, and a disabled widget gets no mouse input, so no
    // picks can arrive.
    m_trace->setEnabled(m_model.Traces() > 0);
    top->addWidget(m_trace);
    // A pick can change several fields in the model, so every field is shown again before the
    // preview.
    connect(m_trace, &CTraceWindow::valuePicked, this, [this](uint32_t v) {
        m_model.ValuePicked(v);
        ShowFields();
        ShowPreview();
    });

    auto* settings = new QGroupBox(tr("Settings"), this);
    auto* form = new QFormLayout(settings);
    auto& fields = m_model.Fields();
    // i is captured by value in each lambda below. It is the field index passed to SetChoice and
    // FieldLeft, and it matches the widget's position in m_widgets.
    for (int i = 0; i < static_cast<int>(fields.size()); ++i) {
        const SettingsField& f = fields[static_cast<std::size_t>(i)];
        const QString label = QString::fromStdString(f.label);
        QWidget* w = nullptr;
        if (f.kind == FieldKind::Check) {
            auto* box = new QCheckBox(label, settings);
            // A check box stores 1 or 0 as the field's choice. ShowFields runs afterwards, so any
            // enabled states the model changed show up at once.
            connect(box, &QCheckBox::toggled, this, [this, i](bool on) {
                m_model.SetChoice(i, on ? 1 : 0);
                ShowFields();
                ShowPreview();
            });
            form->addRow(box);
            w = box;
        } else if (f.kind == FieldKind::Choice) {
            auto* combo = new QComboBox(settings);
            for (const auto& c : f.choices)
                combo->addItem(QString::fromStdString(c));
            // activated fires only on the operator's choice, not on setCurrentIndex in ShowFields,
            // so a refresh cannot loop back here. The wait cursor is shown only while SetChoice
            // runs.
            connect(combo, &QComboBox::activated, this, [this, i](int index) {
                QGuiApplication::setOverrideCursor(Qt::WaitCursor);
                m_model.SetChoice(i, index);
                QGuiApplication::restoreOverrideCursor();
                ShowPreview();
            });
            form->addRow(label, combo);
            w = combo;
        } else {
            auto* edit = new QLineEdit(settings);
            // The text reaches the model only when editing finishes (Return or loss of focus),
            // never on each keystroke.
            connect(edit, &QLineEdit::editingFinished, this, [this, i] { FieldLeft(i); });
            // A field with a unit puts its edit and a unit label in one row.
            if (f.unit.empty()) {
                form->addRow(label, edit);
            } else {
                auto* row = new QHBoxLayout;
                row->addWidget(edit);
                row->addWidget(new QLabel(QString::fromStdString(f.unit), settings));
                form->addRow(label, row);
            }
            w = edit;
        }
        // Exactly one widget is pushed per field, which keeps m_widgets[i] paired with fields[i].
        m_widgets.push_back(w);
    }

    // Only CustomGain adds the editable curve and its info labels; TimeGainCurve adds a
    // display-only curve. Otherwise m_gainEditor stays null, and the later checks and ShowGainInfo
    // rely on that.
    if (m_model.ExtraWindow() == CFilterSettingsModel::Extra::CustomGain) {
        auto* info = new QGroupBox(tr("Gain information"), settings);
        auto* grid = new QFormLayout(info);
        m_gainSample = new QLabel(info);
        m_gainValue = new QLabel(info);
        grid->addRow(tr("Sample"), m_gainSample);
        grid->addRow(tr("Gain"), m_gainValue);
        form->addRow(info);
        m_gainEditor = new CCustomGainWindow(this);
        m_gainEditor->setMinimumSize(120, 260);
        m_gainEditor->SetValues(m_model.Curve());
        connect(m_gainEditor, &CCustomGainWindow::valuePicked, this, [this] {
            m_model.SetCurve(m_gainEditor->Values());
            ShowGainInfo();
            ShowPreview();
        });
    } else if (m_model.ExtraWindow() == CFilterSettingsModel::Extra::TimeGainCurve) {
        m_gainCurve = new CTimeGainWindow(this);
        m_gainCurve->setMinimumSize(120, 260);
    }

    auto* right = new QVBoxLayout;
    right->addWidget(settings);
    right->addStretch(1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("&OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("&Cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CFilterSettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CFilterSettingsDialog::reject);
    right->addWidget(buttons);
    if (m_gainEditor)
        top->addWidget(m_gainEditor);
    if (m_gainCurve)
        top->addWidget(m_gainCurve);
    top->addLayout(right);

    m_selector = new CTraceSelector(this);
    // The slider covers the trace indices 0 to Traces()-1; for example, 25 traces give 0..24. With
    // zero traces the range is 0..0 and the selector is disabled.
    m_selector->SetRange(0, std::max(m_model.Traces() - 1, 0));
    m_selector->setEnabled(m_model.Traces() > 0);
    connect(m_selector, &CTraceSelector::traceSelected, this, [this](int index) {
        m_model.TraceSelected(index);
        ShowPreview();
    });

    auto* outer = new QVBoxLayout(this);
    outer->addLayout(top);
    outer->addWidget(m_selector);

    // The curve keys are seen by every control before it handles them: a
    // window shortcut would lose Left/Right/Home/End to a focused field and
    // take Up/Down from the trace selector.
    if (m_gainEditor) {
        // The filter is installed on the dialog and on every child that exists at this point;
        // widgets created later are not covered.
        installEventFilter(this);
        for (QWidget* w : findChildren<QWidget*>())
            w->installEventFilter(this);
    }

    // Fields are shown first, then the model is refreshed before the first ShowPreview reads its
    // trace and samples. Gain info comes last, after the editor holds its values.
    ShowFields();
    m_model.Refresh();
    ShowPreview();
    ShowGainInfo();
}

CFilterSettingsDialog::~CFilterSettingsDialog() = default;

void CFilterSettingsDialog::ShowFields()
{
    auto& fields = m_model.Fields();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const SettingsField& f = fields[i];
        // Relies on m_widgets having one entry for each field.
        QWidget* w = m_widgets[i];
        w->setEnabled(f.enabled);
        if (auto* box = qobject_cast<QCheckBox*>(w)) {
            // The blocker stops setChecked from emitting toggled. Without it, the slot would call
            // SetChoice and refresh again from inside this refresh.
            const QSignalBlocker block(box);
            box->setChecked(f.value != 0);
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            // A value outside the items clears the combo (index -1) rather than picking a wrong
            // item; for example, value 3 in a 3-item combo shows no selection.
            combo->setCurrentIndex(f.value >= 0 && f.value < combo->count() ? static_cast<int>(f.value) : -1);
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            // The text comes from the model's formatting, so the edit shows the value as the model
            // stored it.
            edit->setText(QString::fromStdString(m_model.FieldText(static_cast<int>(i))));
        }
    }
}

void CFilterSettingsDialog::ShowPreview()
{
    // Only pointers are handed over. The window reads the model's buffers on its next paint, which
    // update() below schedules.
    m_trace->Update(m_model.ShownTrace(), m_model.Samples());
    auto& fields = m_model.Fields();
    // Each variant reads its marker from fixed field positions: DC takes fields 0 and 1 as window
    // start and end, Threshold takes field 0 as the level, and TimeGain takes field 0 as the start
    // sample.
    if (auto* dc = qobject_cast<CDCTraceWindow*>(m_trace))
        dc->SetWindow(static_cast<int>(fields[0].value), static_cast<int>(fields[1].value));
    else if (auto* th = qobject_cast<CThresholdTraceWindow*>(m_trace))
        th->SetLevel(static_cast<float>(fields[0].value));
    else if (auto* tg = qobject_cast<CTimeGainTraceWindow*>(m_trace))
        tg->SetStart(static_cast<int>(fields[0].value));
    m_trace->update();
    if (m_gainCurve) {
        // A null table passes count 0, and the curve window then paints only its background.
        const std::vector<float>* table = m_model.TimeGainTable();
        m_gainCurve->SetCurve(table ? table->data() : nullptr, table ? static_cast<int>(table->size()) : 0);
    }
}

void CFilterSettingsDialog::ShowGainInfo()
{
    if (!m_gainEditor)
        return;
    // k is the curve point selected in the editor; both labels describe that point.
    const int k = m_gainEditor->Selected();
    m_gainSample->setText(QString::fromStdString(m_model.GainInfoSample(k)));
    m_gainValue->setText(QString::fromStdString(m_model.GainInfoGain(k)));
}

void CFilterSettingsDialog::CurveCommand(int cmd)
{
    m_gainEditor->Command(static_cast<CCustomGainEditor::Command>(cmd));
    ShowGainInfo();
}

bool CFilterSettingsDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Only key presses are looked at, and only when the custom gain editor exists; everything else
    // goes on to QDialog.
    if (m_gainEditor && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const int cmd = CurveCommandOfKey(key->key(), key->modifiers());
        // The trace selector keeps its own line keys.
        QWidget* focus = focusWidget();
        // Keys aimed at the selector or its children, such as the slider it hands focus to, are
        // left alone.
        const bool onSelector = focus && (focus == m_selector || m_selector->isAncestorOf(focus));
        if (cmd != 0 && !onSelector) {
            CurveCommand(cmd);
            // Returning true consumes the key, so a focused line edit never receives it.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

int CFilterSettingsDialog::CurveCommandOfKey(int key, Qt::KeyboardModifiers modifiers)
{
    // Any modifier other than the keypad one turns the key into an ordinary key: Shift+Left
    // returns 0, while keypad Left still lowers the point.
    if ((modifiers & ~Qt::KeypadModifier) != Qt::NoModifier)
        return 0;
    switch (key) {
    case Qt::Key_Left: return CCustomGainEditor::Lower;
    case Qt::Key_Right: return CCustomGainEditor::Raise;
    case Qt::Key_Up: return CCustomGainEditor::Previous;
    case Qt::Key_Down: return CCustomGainEditor::Next;
    case Qt::Key_Home: return CCustomGainEditor::Zero;
    case Qt::Key_End: return CCustomGainEditor::One;
    default: return 0;
    }
}

// Stops at the first enabled text field the model rejects, and fields before it are already stored
// in the model. Check boxes and combos are skipped because they write to the model as they change.
bool CFilterSettingsDialog::ReadFields()
{
    auto& fields = m_model.Fields();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        auto* edit = qobject_cast<QLineEdit*>(m_widgets[i]);
        if (!edit || !fields[i].enabled)
            continue;
        std::string error;
        if (!m_model.SetFieldText(static_cast<int>(i), edit->text().toStdString(), error)) {
            // The message box takes focus from the edit, which can fire editingFinished again.
            // m_validating makes FieldLeft ignore that call, so no second warning appears.
            m_validating = true;
            QMessageBox::warning(this, windowTitle(), QString::fromStdString(error));
            edit->setFocus();
            edit->selectAll();
            m_validating = false;
            return false;
        }
    }
    return true;
}

void CFilterSettingsDialog::FieldLeft(int i)
{
    if (m_validating)
        return;
    // Every enabled text field is stored before the model learns which field was left; one invalid
    // field stops the whole refresh.
    if (!ReadFields())
        return;
    m_model.FieldLeft(i);
    ShowFields();
    ShowPreview();
    ShowGainInfo();
}

void CFilterSettingsDialog::accept()
{
    if (!ReadFields())
        return;
    // The model commits only after every field passes; a failing field keeps the dialog open with
    // focus on that field.
    m_model.Ok();
    QDialog::accept();
}

void CFilterSettingsDialog::reject()
{
    // No field is checked here: the model is told to cancel, whatever the edits hold, and then the
    // dialog closes.
    m_model.Cancel();
    QDialog::reject();
}
