/*
 * Builds the five-step main window, wires its controls to the step handlers, and runs the first
 * start and the close. Every step works on the one State the window owns. Button work runs through
 * step(), which runs only when the busy scope is entered, resets the status line and bar
 * afterwards, and repeats a close that came in meanwhile. The first activation takes the folder
 * lock, resets the state, removes old reports and starts a batch run when autorun.txt exists.
 * Dialogs go through a Services object, Qt's unless one is given.
 */
#include "untmain.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFontMetrics>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QStackedLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabBar>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

#include "core/folderlock.h"
#include "core/gridimport.h"
#include "core/qvlog.h"
#include "core/regreports.h"
#include "core/varmodels.h"
#include "qtservices.h"
#include "radiogroup.h"
#include "rtl/files.h"
#include "untAbout.h"

namespace {

// The variogram model types in item order; only those the fit offers when fittedOnly.
QStringList variogramModelNames(bool fittedOnly) {
    // The order follows kVariogramModels. With fittedOnly false an item index is the table index.
    // With fittedOnly true the indices count fitted types only.
    QStringList names;
    for (const untmain::VariogramModelType& t : untmain::kVariogramModels)
        if (t.fitted || !fittedOnly) names << t.name;
    return names;
}

// Real spin edit that keeps the 32-bit values the steps give it and shows the fewest decimals
// that still read back to the same 32-bit value.
class TFloatSpinEdit : public QDoubleSpinBox {
public:
    // 15 decimals, so QDoubleSpinBox does not round the values it is given. textFromValue then
    // shows fewer.
    explicit TFloatSpinEdit(QWidget* parent) : QDoubleSpinBox(parent) { setDecimals(15); }
    QString textFromValue(double v) const override {
        const float f = static_cast<float>(v);
        // Tries 0, 1, 2 ... decimals and takes the first text that, parsed back and narrowed to
        // float, equals the value. 10.0 gives "10". 0.1f, held as 0.100000001490116, fails at "0"
        // and gives "0.1".
        for (int d = 0; d < 15; ++d) {
            const QString t = locale().toString(v, 'f', d);
            if (static_cast<float>(locale().toDouble(t)) == f) return t;
        }
        // Used only when no shorter text reads back to the same float.
        return locale().toString(v, 'f', 15);
    }
};

// Pairs of a display name and its patterns, separated by '|'. pndlgOpen.FilterIndex counts these
// pairs from 1.
const char* const kOpenFilter = "ascii-grids (*.asc)|*.asc|csv-files (*.csv)|*.csv|all files (*.*)|*.*";

template <class W>
W* named(W* w, const char* name) {
    // The object name lets a widget be found by name. Returning the widget keeps creating and
    // naming in one expression.
    w->setObjectName(name);
    return w;
}

QPushButton* button(QWidget* p, const char* name, const char* caption) {
    return named(new QPushButton(caption, p), name);
}

QLabel* label(QWidget* p, const char* name, const char* caption) { return named(new QLabel(caption, p), name); }

// An edit for a short entry: about `chars` digits wide, for any font.
class TShortEdit : public QLineEdit {
public:
    TShortEdit(const QString& text, int chars, QWidget* parent) : QLineEdit(text, parent), chars_(chars) {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        QSize s = QLineEdit::sizeHint();
        // The width of chars zeros plus 12 pixels for frame and margins. With 6-pixel digits and 4
        // chars that is 36.
        s.setWidth(fontMetrics().horizontalAdvance(QString(chars_, QLatin1Char('0'))) + 12);
        return s;
    }
    // The minimum equals the hint, so a fixed-size edit never shrinks below its digits.
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    int chars_;
};

QLineEdit* edit(QWidget* p, const char* name, const char* text, int chars) {
    return named(new TShortEdit(text, chars, p), name);
}

QCheckBox* checkBox(QWidget* p, const char* name, const char* caption, bool ticked) {
    auto* c = named(new QCheckBox(caption, p), name);
    c->setChecked(ticked);
    return c;
}

// A memo of the fixed-layout files: fixed-pitch font, so that their columns line up.
// Only the family is set: the size follows the window's font.
QFont fixedPitch() {
    QFont f;
    // Courier New is tried first, then the family of the system's fixed font when it is absent.
    f.setFamilies({"Courier New", QFontDatabase::systemFont(QFontDatabase::FixedFont).family()});
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
    return f;
}

QPlainTextEdit* memo(QWidget* p, const char* name) {
    auto* m = named(new QPlainTextEdit(p), name);
    // With no wrapping and both bars always shown, long fixed-layout lines keep their columns and
    // the memo does not change width as text arrives.
    m->setLineWrapMode(QPlainTextEdit::NoWrap);
    m->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m->setMinimumSize(120, 60);
    return m;
}

// Holds the status line outside any layout: a new activity text then repaints the label alone
// instead of laying out the whole window again. The label fills the holder; the holder is as
// high as the label wants and as wide as its row gives.
class StatusHolder : public QWidget {
public:
    using QWidget::QWidget;
    void hold(QLabel* label) {
        label_ = label;
        // The ignored width keeps the label's text from widening the row. The fixed height follows
        // sizeHint.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    // A width of 0 lets the row decide. The height is what the label asks for, or 0 before hold.
    QSize sizeHint() const override { return {0, label_ ? label_->sizeHint().height() : 0}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent*) override {
        // The label is a child outside any layout, so the holder itself stretches it on every
        // resize.
        if (label_) label_->setGeometry(rect());
    }
    void changeEvent(QEvent* e) override {
        // A new font can change the label's height, and updateGeometry makes the layout ask
        // sizeHint again.
        if (e->type() == QEvent::FontChange) updateGeometry();
        QWidget::changeEvent(e);
    }

private:
    QLabel* label_ = nullptr;
};

QListWidget* listBox(QWidget* p, const char* name) {
    auto* l = named(new QListWidget(p), name);
    // Shift and Ctrl select several items.
    l->setSelectionMode(QAbstractItemView::ExtendedSelection);
    return l;
}

// Pictures keep their size.
TImage* image(QWidget* p, const char* name, int w, int h) {
    // Fixed to the size of the picture drawn into it, so layouts never stretch it.
    auto* i = named(new TImage(p), name);
    i->setFixedSize(w, h);
    return i;
}

QComboBox* comboBox(QWidget* p, const char* name) { return named(new QComboBox(p), name); }

// An editable combo box that shows a prompt until something is chosen; about 12 characters wide.
QComboBox* promptBox(QWidget* p, const char* name, const char* prompt) {
    auto* c = comboBox(p, name);
    c->setEditable(true);
    // No current item, so the edit text shown is the prompt rather than a list entry.
    c->setCurrentIndex(-1);
    c->setEditText(prompt);
    c->setMinimumContentsLength(12);
    // The width stays about 12 characters, however long the entries are.
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return c;
}

QGroupBox* groupBox(QWidget* p, const char* name, const char* caption) {
    return named(new QGroupBox(caption, p), name);
}

// Layouts of the window: tight margins and spacing, as the 736 x 556 window asks.
template <class L>
L* tight(L* l, int margin = 6, int spacing = 4) {
    // The same margin on all four sides. The window's boxes pass their own values where they need
    // others.
    l->setContentsMargins(margin, margin, margin, margin);
    l->setSpacing(spacing);
    return l;
}

QHBoxLayout* row(std::initializer_list<QWidget*> ws, bool stretchAtEnd = true) {
    auto* h = new QHBoxLayout;
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    for (QWidget* w : ws) h->addWidget(w);
    // A closing stretch keeps the widgets at their natural width, pushed to the left.
    if (stretchAtEnd) h->addStretch(1);
    return h;
}

// Widgets shown and hidden by the steps keep their room, so the layout does not jump.
void keepRoom(std::initializer_list<QWidget*> ws) {
    for (QWidget* w : ws) {
        QSizePolicy sp = w->sizePolicy();
        sp.setRetainSizeWhenHidden(true);
        w->setSizePolicy(sp);
    }
}

// Keeps the Cp edit in its caption's gap, whatever the font and the size.
class GapKeeper : public QObject {
public:
    GapKeeper(QLabel* caption, QLineEdit* edit, const QString& before, const QString& gap)
        : QObject(caption), caption_(caption), edit_(edit), before_(before), gap_(gap) {
        caption->installEventFilter(this);
        edit->installEventFilter(this);
        place();
    }
    // Events that can change the size, font, style or visibility of either widget place the edit
    // again. Returning false passes every event on to its widget.
    bool eventFilter(QObject*, QEvent* e) override {
        switch (e->type()) {
        case QEvent::Resize:
        case QEvent::FontChange:
        case QEvent::Show:
        case QEvent::StyleChange:
        case QEvent::Polish:
            place();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void place() {
        const QFontMetrics fm(caption_->font());
        const int h = edit_->sizeHint().height();
        // The caption is at least as high as the edit, so the edit is not cut off at the top or
        // bottom.
        if (caption_->minimumHeight() != h) caption_->setMinimumHeight(h);
        // x is where the text before the gap ends: the caption's contents start plus the width of
        // "Cp<=(p+".
        const int x = caption_->contentsRect().x() + fm.horizontalAdvance(before_);
        // The width of the blank run, at least 34 pixels. With nine 3-pixel spaces it is 27, so 34
        // is used.
        const int w = std::max(fm.horizontalAdvance(gap_), 34);
        // Centred vertically and never above the top: a 30-pixel caption with a 20-pixel edit
        // gives y = 5.
        const QRect r(x, std::max(0, (caption_->height() - h) / 2), w, h);
        // Set only on change. setGeometry resizes the edit, which is filtered and calls place
        // again, and the equal rectangle ends that loop.
        if (edit_->geometry() != r) edit_->setGeometry(r);
    }
    QLabel* caption_;
    QLineEdit* edit_;
    QString before_, gap_;
};

}  // namespace

// ---------------------------------------------------------------- construction

TfrmMain::TfrmMain(ui::Services* dialogs, QWidget* parent) : QMainWindow(parent) {
    setObjectName("frmMain");
    // With no Services given, the window makes and owns Qt's own. A given object is used but not
    // owned.
    if (!dialogs) {
        ownServices_ = std::make_unique<QtServices>(this);
        dialogs = ownServices_.get();
    }
    services_ = dialogs;
    // The open dialog's filter list; its index is kept between opens.
    pndlgOpen.Filter = kOpenFilter;

    // the working folder is the document of a run
    setWindowTitle(QDir::toNativeSeparators(QDir::currentPath()) + " - Kalvenor");
    // Sized in pixels, not points, so the 736 x 556 layout does not grow with the screen's dots
    // per inch.
    QFont f("Arial");
    f.setPixelSize(11);
    setFont(f);
    resize(736, 556);

    // The order matters. buildFrame makes the step boxes the others fill. fitToFont needs
    // strgrdAUXgrids from buildImport and lblCriterium from buildVariogram. Handlers are connected
    // last, when every widget exists.
    buildFrame();
    buildImport();
    buildTransform();
    buildRegression();
    buildVariogram();
    buildKriging();
    fitToFont();
    connectHandlers();
    // The About window is made once and shown again on each menu click.
    frmAbout_ = std::make_unique<TfrmAbout>();
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::buildFrame() {
    auto* central = new QWidget(this);
    central->setObjectName("client");
    setCentralWidget(central);

    auto* menu = menuBar();
    menu->setObjectName("mnmnMenu");
    MenuItem2 = menu->addAction("About");
    MenuItem2->setObjectName("MenuItem2");

    // Tab order is the step order, and the index selects the step box in tbcntrlSTEPSChange.
    tbcntrlSTEPS = named(new QTabBar(central), "tbcntrlSTEPS");
    for (const char* t : {"Data import", "Data transformation", "Regression and backtransformation",
                          "Fitting variogram of residuals", "Ordinary Kriging of residuals"})
        tbcntrlSTEPS->addTab(t);
    // every tab whole: the window is as wide as the tabs need
    tbcntrlSTEPS->setUsesScrollButtons(false);
    tbcntrlSTEPS->setElideMode(Qt::ElideNone);
    tbcntrlSTEPS->setExpanding(false);
    tbcntrlSTEPS->setCurrentIndex(0);

    grpbx0_Import = groupBox(central, "grpbx0_Import", " 1. Import point data and grid maps with auxiliary data ");
    grpbx1_Transform = groupBox(central, "grpbx1_Transform", " 2. Data transformation and reclassification ");
    grpbx2_Regression = groupBox(central, "grpbx2_Regression", " 3. Regression and backtransformation ");
    grpbx3_Variogram = groupBox(central, "grpbx3_Variogram", " 4. Estimation of the variogram of the residuals ");
    grpbx4_Kriging = groupBox(central, "grpbx4_Kriging", " 5. Ordinary kriging of the residuals ");

    // The status line sits in its holder; the progress bar sits beside it in the bottom row.
    auto* statusHolder = new StatusHolder(central);
    lblProgress = label(statusHolder, "lblProgress", "Progress");
    statusHolder->hold(lblProgress);
    lblProgress->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblProgress->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);  // long activity texts do not widen the window
    progress1 = named(new QProgressBar(central), "progress1");
    progress1->setRange(0, 100);
    progress1->setValue(0);
    // A fixed width, so the status text takes all the rest of the row.
    progress1->setFixedWidth(300);

    // The five step boxes lie on one another: all laid out alike, the tab change shows one.
    auto* steps = new QStackedLayout;
    // StackAll leaves every page visible unless hidden, so the visibility set in
    // tbcntrlSTEPSChange alone chooses the step shown.
    steps->setStackingMode(QStackedLayout::StackAll);
    for (QGroupBox* b : {grpbx0_Import, grpbx1_Transform, grpbx2_Regression, grpbx3_Variogram, grpbx4_Kriging})
        steps->addWidget(b);

    auto* v = tight(new QVBoxLayout(central), 4, 4);
    v->setContentsMargins(2, 3, 2, 3);
    v->addWidget(tbcntrlSTEPS);
    // The step boxes take all spare height; the tabs and the status row keep theirs.
    v->addLayout(steps, 1);
    auto* status = new QHBoxLayout;
    status->setSpacing(8);
    status->addWidget(statusHolder, 1);
    status->addWidget(progress1);
    v->addLayout(status);

    // The grid table's menu, opened at the cursor by strgrdAUXgridsClick.
    pppmnGridEdit = new QMenu(this);
    pppmnGridEdit->setObjectName("pppmnGridEdit");
    MenuItem1 = pppmnGridEdit->addAction("Remove ascii-grid under cursor");
    MenuItem1->setObjectName("MenuItem1");

    // The parameter memo's menu, opened where its context menu is asked for.
    ppmn4mmBK3Dpar = new QMenu(this);
    ppmn4mmBK3Dpar->setObjectName("ppmn4mmBK3Dpar");
    MenuItem3 = ppmn4mmBK3Dpar->addAction("Save (edited) file");
    MenuItem3->setObjectName("MenuItem3");
}

void TfrmMain::buildImport() {
    QWidget* g = grpbx0_Import;
    Label1 = label(g, "Label1", "a. Add ascii-grid with auxiliary data");
    bttnAsc = button(g, "bttnAsc", "...");

    // Column 0 holds the row titles and columns 1..MAXNOAUX the grid slots, so a column index
    // equals the slot number.
    strgrdAUXgrids = named(new QTableWidget(untmain::GRIDTABLEROWS, untmain::MAXNOAUX + 1, g), "strgrdAUXgrids");
    strgrdAUXgrids->horizontalHeader()->hide();
    strgrdAUXgrids->verticalHeader()->hide();
    strgrdAUXgrids->setEditTriggers(QAbstractItemView::NoEditTriggers);
    strgrdAUXgrids->setSelectionMode(QAbstractItemView::SingleSelection);
    // No context menu: a click on a cell opens pppmnGridEdit instead.
    strgrdAUXgrids->setContextMenuPolicy(Qt::NoContextMenu);
    strgrdAUXgrids->setColumnWidth(0, 64);
    // No vertical bar: fitGridTable makes the table high enough for every row.
    strgrdAUXgrids->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strgrdAUXgrids->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    for (int r = 0; r < untmain::GRIDTABLEROWS; ++r) {
        auto* it = new QTableWidgetItem(untmain::GRIDTABLETITLES[static_cast<size_t>(r)]);
        // Enabled only, not selectable or editable: this is the fixed title column.
        it->setFlags(Qt::ItemIsEnabled);  // the fixed column
        it->setBackground(palette().button());
        strgrdAUXgrids->setItem(r, 0, it);
    }

    bttnAscTest = button(g, "bttnAscTest", "b. Test and proceed");

    Label2 = label(g, "Label2", "c. Add structured file with point data");
    bttnData = button(g, "bttnData", "...");
    // Both "..." buttons share one narrow width.
    for (QPushButton* b : {bttnAsc, bttnData}) b->setFixedWidth(32);
    mmData = memo(g, "mmData");
    strgrdPointData = named(new QTableWidget(3, 3, g), "strgrdPointData");
    strgrdPointData->verticalHeader()->hide();
    strgrdPointData->horizontalHeader()->hide();

    Label3 = label(g, "Label3", "Column separator");
    edtSEP = edit(g, "edtSEP", ";", 4);
    Label4 = label(g, "Label4", "Top lines to be skipped");
    edtHeader = edit(g, "edtHeader", "1", 4);
    Label5 = label(g, "Label5", "Column with X");
    edtX = edit(g, "edtX", "1", 4);
    Label6 = label(g, "Label6", "Column with Y");
    edtY = edit(g, "edtY", "2", 4);
    Label7 = label(g, "Label7", "Column with target variable");
    edtZ = edit(g, "edtZ", "3", 4);
    bttnImportPointData = button(g, "bttnImportPointData", "d. Import point data");
    bttnImportReady = button(g, "bttnImportReady", "e. Ready, proceed");

    auto* v = tight(new QVBoxLayout(g));
    v->addLayout(row({Label1, bttnAsc}));
    v->addWidget(strgrdAUXgrids);
    v->addLayout(row({bttnAscTest}));

    // the point file and its table lie on one another; the steps show one
    auto* pointStack = new QStackedLayout;
    // Both pages stay visible unless hidden, so the steps choose the page shown by hiding the
    // other.
    pointStack->setStackingMode(QStackedLayout::StackAll);
    pointStack->addWidget(mmData);
    pointStack->addWidget(strgrdPointData);
    auto* left = new QVBoxLayout;
    left->setSpacing(4);
    left->addLayout(row({Label2, bttnData}));
    left->addLayout(pointStack, 1);

    auto* form = new QGridLayout;
    form->setHorizontalSpacing(8);
    form->setVerticalSpacing(4);
    int r = 0;
    // A label and its edit per row, then the two buttons across both columns. The stretch row
    // below takes the spare height, so the form stays at the top.
    for (auto [l, e] : {std::pair<QLabel*, QLineEdit*>{Label3, edtSEP}, {Label4, edtHeader}, {Label5, edtX},
                        {Label6, edtY}, {Label7, edtZ}}) {
        form->addWidget(l, r, 0);
        form->addWidget(e, r++, 1, Qt::AlignLeft);
    }
    form->addWidget(bttnImportPointData, r++, 0, 1, 2);
    form->addWidget(bttnImportReady, r++, 0, 1, 2);
    form->setRowStretch(r, 1);

    auto* lower = new QHBoxLayout;
    lower->setSpacing(12);
    lower->addLayout(left, 1);
    lower->addLayout(form);
    v->addLayout(lower, 1);
}

void TfrmMain::fitToFont() {
    // Called again from event() on every font change, so the heights follow the font.
    fitGridTable();
    lblCriterium->setMinimumHeight(2 * lblCriterium->fontMetrics().lineSpacing());  // two lines of wrapped text
}

void TfrmMain::fitGridTable() {
    // all seven rows without a vertical scroll bar, whatever the font
    const int rowH = fontMetrics().height() + 6;
    for (int r = 0; r < untmain::GRIDTABLEROWS; ++r) strgrdAUXgrids->setRowHeight(r, rowH);
    const int h = rowH * untmain::GRIDTABLEROWS + strgrdAUXgrids->horizontalScrollBar()->sizeHint().height() +
                  2 * strgrdAUXgrids->frameWidth();
    strgrdAUXgrids->setFixedHeight(h);
}

void TfrmMain::buildTransform() {
    QWidget* g = grpbx1_Transform;
    GroupBox1 = groupBox(g, "GroupBox1", " Auxiliary maps ");
    // Nested in GroupBox1, with the PCA button below it.
    GroupBox3 = groupBox(GroupBox1, "GroupBox3", " Reclassify categorical map and produce indicator maps ");
    QWidget* c = GroupBox3;
    cmbbxMaps = promptBox(c, "cmbbxMaps", "Select (categorical!) map");
    bttnMapSelected = button(c, "bttnMapSelected", "b. Find occuring categories");
    Label8 = label(c, "Label8", "Unique categories in map");
    lstbxCategories = listBox(c, "lstbxCategories");
    Label9 = label(c, "Label9", "a. Type reclassified categories");
    mmReclassifiedCat = memo(c, "mmReclassifiedCat");
    mmReclassifiedCat->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mmReclassifiedCat->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Label10 = label(c, "Label10", "=");
    cmbbxReclassifiedCat = promptBox(c, "cmbbxReclassifiedCat", "Reclassified categories");
    bttnCombine = button(c, "bttnCombine", "c. >>>");
    Label11 = label(c, "Label11", "Combined categories");
    lstbxReclassify = listBox(c, "lstbxReclassify");
    Label12 = label(c, "Label12", "Select >=1 Unique categories and");
    Label13 = label(c, "Label13", "1 Reclassified category then press >>>");
    bttnIndicatormaps = button(c, "bttnIndicatormaps", "d. Make Indicator maps");
    // Hidden from the start. keepRoom reserves their space meanwhile, so showing them does not
    // move the rest.
    const std::initializer_list<QWidget*> later = {Label10, Label11, Label12, Label13, cmbbxReclassifiedCat,
                                                   bttnCombine, lstbxReclassify, bttnIndicatormaps};
    keepRoom(later);
    for (QWidget* w : later) w->setVisible(false);
    bttnPCA = button(GroupBox1, "bttnPCA", "e. Convert maps to PCA-maps (void)");
    bttnPCA->setEnabled(false);

    auto* cg = tight(new QGridLayout(c));
    cg->setHorizontalSpacing(6);
    cg->addWidget(cmbbxMaps, 0, 0, 1, 2);
    cg->addWidget(bttnMapSelected, 0, 2);
    cg->addWidget(Label8, 1, 0, 1, 2);
    cg->addWidget(Label9, 1, 2);
    // The categories list spans rows 2 to 5, beside the memo, the equals sign, the >>> button and
    // the combined list.
    cg->addWidget(lstbxCategories, 2, 0, 4, 1);
    cg->addWidget(mmReclassifiedCat, 2, 2);
    cg->addWidget(Label10, 3, 1, Qt::AlignCenter);
    cg->addWidget(cmbbxReclassifiedCat, 3, 2);
    cg->addWidget(bttnCombine, 4, 1);
    cg->addWidget(Label11, 4, 2);
    cg->addWidget(lstbxReclassify, 5, 2);
    cg->addWidget(Label12, 6, 0, 1, 3);
    cg->addWidget(Label13, 7, 0, 1, 3);
    cg->addWidget(bttnIndicatormaps, 8, 2);
    // Spare height goes 1 : 2 to the memo row and the combined-list row. Spare width goes 2 : 3 to
    // the two list columns.
    cg->setRowStretch(2, 1);
    cg->setRowStretch(5, 2);
    cg->setColumnStretch(0, 2);
    cg->setColumnStretch(2, 3);
    for (QWidget* w : std::initializer_list<QWidget*>{lstbxCategories, mmReclassifiedCat, lstbxReclassify})
        w->setMinimumSize(80, 40);

    auto* g1 = tight(new QVBoxLayout(GroupBox1));
    g1->addWidget(GroupBox3, 1);
    g1->addWidget(bttnPCA);

    GroupBox2 = groupBox(g, "GroupBox2", " Point data ");
    QWidget* p = GroupBox2;
    Label14 = label(p, "Label14", "CPDF before logit transformation");
    imgPointDist = image(p, "imgPointDist", 150, 150);
    Label16 = label(p, "Label16", "Normal distribution");
    Label15 = label(p, "Label15", "CPDF after logit transformation");
    imgLogitPointDist = image(p, "imgLogitPointDist", 150, 150);
    Label17 = label(p, "Label17", "Normal distribution");
    for (QLabel* l : {Label16, Label17}) {  // blue text that follows the window's font
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, Qt::blue);
        l->setPalette(pal);
    }
    chckbxLogit = checkBox(p, "chckbxLogit", "Use logit transform for further analysis", true);
    bttnDataReady = button(g, "bttnDataReady", "f. Data transformation and reclassification ready; proceed.");
    // Disabled at the start of the step.
    bttnDataReady->setEnabled(false);

    auto* pg = tight(new QGridLayout(p));
    pg->setHorizontalSpacing(6);
    pg->addWidget(Label14, 0, 0, 1, 2);
    pg->addWidget(imgPointDist, 1, 0, Qt::AlignCenter);
    pg->addWidget(Label16, 1, 1, Qt::AlignLeft | Qt::AlignVCenter);
    pg->addWidget(Label15, 2, 0, 1, 2);
    pg->addWidget(imgLogitPointDist, 3, 0, Qt::AlignCenter);
    pg->addWidget(Label17, 3, 1, Qt::AlignLeft | Qt::AlignVCenter);
    pg->addWidget(chckbxLogit, 4, 0, 1, 2);
    pg->setRowStretch(5, 1);

    auto* v = tight(new QGridLayout(g));
    v->setHorizontalSpacing(8);
    v->addWidget(GroupBox1, 0, 0);
    v->addWidget(GroupBox2, 0, 1);
    v->addWidget(bttnDataReady, 1, 0, 1, 2, Qt::AlignRight);
    v->setColumnStretch(0, 1);
    v->setRowStretch(0, 1);
}

void TfrmMain::buildRegression() {
    QWidget* g = grpbx2_Regression;
    bttnRegressions = button(g, "bttnRegressions",
                             "a. Fit of all combinations of models and automatic selection of the best model");
    chckbxManualRegressionModelSelection =
        checkBox(g, "chckbxManualRegressionModelSelection", "I choose Manual Regression Model Selection", false);
    Label20 = label(g, "Label20", "Cp<=(p+         ). Meaning Mallow's Cp should be <= fitted parameters + input value");
    // A child of the caption and not in any layout. It covers the blank run inside Label20's own
    // text.
    edtCpcrit = named(new QLineEdit(untmain::CPCRITDEFAULTTEXT, Label20), "edtCpcrit");  // in the caption's gap
    edtCpcrit->setAlignment(Qt::AlignCenter);
    // Owned by Label20 through its parent, so it needs no pointer of its own.
    new GapKeeper(Label20, edtCpcrit, QStringLiteral("Cp<=(p+"), QStringLiteral("         "));
    Label18 = label(g, "Label18", "Regression summary of best fitted model (by Mallow's Cp)");
    mmBestFit = memo(g, "mmBestFit");
    mmBestFit->setFont(fixedPitch());
    Label19 = label(g, "Label19", "Observed versus fitted values of best fitted model");
    imgBestFit = image(g, "imgBestFit", 200, 200);
    bttnRegressionMap = button(g, "bttnRegressionMap",
                               "b. Use best regression model to make regression map (with backtransformation)");
    bttnRegressionMap->setEnabled(false);
    imgMAP = image(g, "imgMAP", 200, 200);
    lblMap = label(g, "lblMap", "Map");
    bttnProceedVariogramAnalysis = button(g, "bttnProceedVariogramAnalysis", "c. Proceed with variogram analysis");
    bttnProceedVariogramAnalysis->setEnabled(false);
    // Views over CombinationList and SelectionList, whose models take their view as parent. Both
    // views start hidden.
    lstbxSORTEDCSV = named(new QListView(g), "lstbxSORTEDCSV");
    lstbxSORTEDCSV->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Uniform item sizes let the view skip measuring each row, which keeps long lists quick.
    lstbxSORTEDCSV->setUniformItemSizes(true);
    combinations_ = new CombinationList(lstbxSORTEDCSV);
    lstbxSORTEDCSV->setModel(combinations_);
    lstbxSelectie = named(new QListView(g), "lstbxSelectie");
    lstbxSelectie->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstbxSelectie->setUniformItemSizes(true);
    selection_ = new SelectionList(lstbxSelectie);
    lstbxSelectie->setModel(selection_);
    lstbxSORTEDCSV->setVisible(false);
    lstbxSelectie->setVisible(false);

    auto* v = tight(new QVBoxLayout(g));
    v->addLayout(row({bttnRegressions}));
    QHBoxLayout* cp = row({Label20});
    cp->addWidget(chckbxManualRegressionModelSelection);
    v->addLayout(cp);
    v->addWidget(Label18);
    v->addWidget(mmBestFit, 1);
    v->addLayout(row({bttnRegressionMap}));

    auto* pics = new QGridLayout;
    pics->setHorizontalSpacing(12);
    pics->setVerticalSpacing(2);
    pics->addWidget(Label19, 0, 0);
    pics->addWidget(imgBestFit, 1, 0, Qt::AlignHCenter | Qt::AlignTop);
    pics->addWidget(lblMap, 0, 1);
    pics->addWidget(imgMAP, 1, 1, Qt::AlignHCenter | Qt::AlignTop);
    pics->addWidget(bttnProceedVariogramAnalysis, 1, 2, Qt::AlignBottom | Qt::AlignRight);
    pics->setColumnStretch(2, 1);
    // The map column keeps room for the 200-pixel picture while the label above it is short.
    pics->setColumnMinimumWidth(1, 200);
    v->addLayout(pics);
}

void TfrmMain::buildVariogram() {
    QWidget* g = grpbx3_Variogram;
    Label23 = label(g, "Label23", "a. Calculation of experimental variogram");
    Label21 = label(g, "Label21", "Nr Distance classes (lags)");
    spndtNrLags = named(new QSpinBox(g), "spndtNrLags");
    // INIT narrows it to 5..200. Until then the 50 set here stands.
    spndtNrLags->setRange(0, INT_MAX);  // limits come with the reset
    spndtNrLags->setValue(50);
    Label22 = label(g, "Label22", "Lag size");
    fltspndtLagSize = named(new TFloatSpinEdit(g), "fltspndtLagSize");
    // The lag-size edit is passed to the variogram drawing as lagSize.
    fltspndtLagSize->setRange(0, 10000000);
    fltspndtLagSize->setValue(10);
    lblCriterium = label(g, "lblCriterium", "ccc");
    lblCriterium->setWordWrap(true);
    chckbxPoints = checkBox(g, "chckbxPoints", "Show point-to-point semivariances (slow!)", false);
    bttnExperimentalSemivariogram = button(g, "bttnExperimentalSemivariogram", "b. Make experimental variogram");
    // Fitted model types only, two to a row, so this index counts fitted types and not
    // kVariogramModels entries.
    rdgrpVariogramType = named(new TRadioGroup(" Variogram Type ", variogramModelNames(true), 2, g), "rdgrpVariogramType");
    rdgrpWeighting = named(new TRadioGroup(" Weighted fit ", {"Weighted by point pairs", "Unweighted"}, 2, g), "rdgrpWeighting");
    rdgrpConstant = named(new TRadioGroup(" Fit nugget? ", {"Fit nugget", "Nugget=0"}, 2, g), "rdgrpConstant");
    // Each group starts on its first item, so itemIndex never starts at -1.
    for (TRadioGroup* r : {rdgrpVariogramType, rdgrpWeighting, rdgrpConstant}) r->setItemIndex(0);
    bttnFIT = button(g, "bttnFIT", "c. Fit and display variogram");
    bttnFIT->setEnabled(false);
    // The sizes match LEGENDW x LEGENDH and VARPICTUREW x VARPICTUREH of the pictures drawn into
    // them.
    imgLegend = image(g, "imgLegend", 160, 140);
    imgVariogram = image(g, "imgVariogram", 400, 400);
    bttnGotoKriging = button(g, "bttnGotoKriging", "d. Continue");
    bttnGotoKriging->setEnabled(false);
    bttnGotoKriging->setMinimumWidth(120);

    auto* left = new QVBoxLayout;
    left->setSpacing(3);
    left->addWidget(Label23);
    auto* lags = new QGridLayout;
    lags->setHorizontalSpacing(6);
    lags->setVerticalSpacing(3);
    lags->addWidget(Label21, 0, 0);
    lags->addWidget(spndtNrLags, 0, 1);
    lags->addWidget(Label22, 1, 0);
    lags->addWidget(fltspndtLagSize, 1, 1);
    lags->setColumnStretch(1, 1);
    left->addLayout(lags);
    left->addWidget(lblCriterium);
    left->addWidget(chckbxPoints);
    left->addWidget(bttnExperimentalSemivariogram);
    for (TRadioGroup* r : {rdgrpVariogramType, rdgrpWeighting, rdgrpConstant}) left->addWidget(r);
    left->addWidget(bttnFIT);
    left->addWidget(imgLegend, 0, Qt::AlignHCenter);
    left->addStretch(1);

    auto* right = new QVBoxLayout;
    right->setSpacing(4);
    right->addWidget(imgVariogram, 1, Qt::AlignCenter);
    right->addWidget(bttnGotoKriging, 0, Qt::AlignLeft);

    auto* h = tight(new QHBoxLayout(g));
    h->setSpacing(12);
    h->addLayout(left);
    h->addLayout(right, 1);
}

void TfrmMain::buildKriging() {
    QWidget* g = grpbx4_Kriging;
    Label24 = label(g, "Label24", "a. Choose and specify variogram");
    cmbbxVariogramType = comboBox(g, "cmbbxVariogramType");
    // Every model type, fitted or not, so the combo index is the index into kVariogramModels, as
    // the formula label below uses.
    cmbbxVariogramType->addItems(variogramModelNames(false));
    cmbbxVariogramType->setCurrentIndex(0);
    // Starts on item 0's formula, matching the current index just set.
    lblVariogramFormula = label(g, "lblVariogramFormula", untmain::kVariogramModels[0].formula);
    lblYMIN = label(g, "lblYMIN", "Nugget C0");
    // The edits start with their own names as text and are 14 digits wide, room for full float
    // values.
    edtYMIN = edit(g, "edtYMIN", "edtYMIN", 14);
    lblA = label(g, "lblA", "(Sill-C0)");
    edtA = edit(g, "edtA", "edtA", 14);
    lblR = label(g, "lblR", "\"Range\" R");
    edtR = edit(g, "edtR", "edtR", 14);
    bttnBK3Dprep = button(g, "bttnBK3Dprep", "b. Prepare Kriging");
    chckbxShowPARfile = checkBox(g, "chckbxShowPARfile", "Show BK3D-parameterfile", false);
    bttnKriging = button(g, "bttnKriging", "c. Kriging of residuals");
    bttnKriging->setEnabled(false);
    chckbxShowLOGfile = checkBox(g, "chckbxShowLOGfile", "Show BK3D-logfile", false);
    lblShowParFile = label(g, "lblShowParFile", "BK3D-inputfile");
    mmBK3Dpar = memo(g, "mmBK3Dpar");
    mmBK3Dpar->setFont(fixedPitch());
    // The custom policy makes the memo emit customContextMenuRequested, which opens ppmn4mmBK3Dpar
    // instead of the standard menu.
    mmBK3Dpar->setContextMenuPolicy(Qt::CustomContextMenu);
    lblShowLOGfile = label(g, "lblShowLOGfile", "BK3D-logfile");
    mmBK3Dlog = memo(g, "mmBK3Dlog");
    mmBK3Dlog->setFont(fixedPitch());
    mmBK3Dlog->setReadOnly(true);
    // All four start hidden.
    for (QWidget* w : std::initializer_list<QWidget*>{lblShowParFile, mmBK3Dpar, lblShowLOGfile, mmBK3Dlog})
        w->setVisible(false);
    Label27 = label(g, "Label27", "Kriged map of residuals");
    imgMapRes = image(g, "imgMapRes", 200, 200);
    Label28 = label(g, "Label28", "blue=masked by regression map");
    Label29 = label(g, "Label29", "red=no nearby data points");
    Label30 = label(g, "Label30", "Kalvenor map");
    imgMapQV = image(g, "imgMapQV", 200, 200);
    Label31 = label(g, "Label31", "red=no regression prediction");

    auto* v = tight(new QVBoxLayout(g));
    v->addWidget(Label24);
    v->addLayout(row({cmbbxVariogramType, lblVariogramFormula}));
    auto* pars = new QGridLayout;
    pars->setHorizontalSpacing(8);
    pars->setVerticalSpacing(3);
    pars->addWidget(lblYMIN, 0, 0);
    pars->addWidget(edtYMIN, 0, 1);
    pars->addWidget(lblA, 1, 0);
    pars->addWidget(edtA, 1, 1);
    pars->addWidget(lblR, 2, 0);
    pars->addWidget(edtR, 2, 1);
    pars->setColumnStretch(2, 1);
    v->addLayout(pars);

    auto* left = new QVBoxLayout;
    left->setSpacing(4);
    for (QWidget* w : std::initializer_list<QWidget*>{bttnBK3Dprep, bttnKriging, chckbxShowPARfile, chckbxShowLOGfile})
        left->addWidget(w);
    left->addWidget(lblShowParFile);
    left->addWidget(mmBK3Dpar, 1);
    left->addWidget(lblShowLOGfile);
    left->addWidget(mmBK3Dlog, 1);
    left->addStretch(0);

    auto* maps = new QGridLayout;
    maps->setHorizontalSpacing(12);
    maps->setVerticalSpacing(2);
    maps->addWidget(Label27, 0, 0);
    maps->addWidget(imgMapRes, 1, 0, Qt::AlignHCenter);
    maps->addWidget(Label28, 2, 0);
    maps->addWidget(Label29, 3, 0);
    maps->addWidget(Label30, 0, 1);
    maps->addWidget(imgMapQV, 1, 1, Qt::AlignHCenter);
    maps->addWidget(Label31, 2, 1);
    maps->setRowStretch(4, 1);
    // Both map columns keep room for the 200-pixel pictures, whatever their labels' widths.
    for (int c = 0; c < 2; ++c) maps->setColumnMinimumWidth(c, 200);

    auto* lower = new QHBoxLayout;
    lower->setSpacing(12);
    lower->addLayout(left, 1);
    lower->addLayout(maps);
    v->addLayout(lower, 1);
}

void TfrmMain::connectHandlers() {
    // Change signals and the About item go through handler(), which guards the call but does not
    // take the busy scope. Buttons connect straight to their Click slots, such as bttnAscClick,
    // which run their work in step().
    connect(tbcntrlSTEPS, &QTabBar::currentChanged, this, [this](int) { handler([this] { tbcntrlSTEPSChange(tbcntrlSTEPS); }); });
    connect(MenuItem2, &QAction::triggered, this, [this] { handler([this] { MenuItem2Click(); }); });
    // MenuItem1Click runs its removal in step() itself.
    connect(MenuItem1, &QAction::triggered, this, &TfrmMain::MenuItem1Click);
    connect(MenuItem3, &QAction::triggered, this, &TfrmMain::MenuItem3Click);
    // The point comes in memo coordinates and is mapped to the screen for popup.
    connect(mmBK3Dpar, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { ppmn4mmBK3Dpar->popup(mmBK3Dpar->mapToGlobal(at)); });
    connect(strgrdAUXgrids, &QTableWidget::cellClicked, this, [this](int, int) { handler([this] { strgrdAUXgridsClick(); }); });

    connect(bttnAsc, &QPushButton::clicked, this, &TfrmMain::bttnAscClick);
    connect(bttnAscTest, &QPushButton::clicked, this, &TfrmMain::bttnAscTestClick);
    connect(bttnData, &QPushButton::clicked, this, &TfrmMain::bttnDataClick);
    connect(bttnImportPointData, &QPushButton::clicked, this, &TfrmMain::bttnImportPointDataClick);
    connect(bttnImportReady, &QPushButton::clicked, this, &TfrmMain::bttnImportReadyClick);
    connect(bttnMapSelected, &QPushButton::clicked, this, &TfrmMain::bttnMapSelectedClick);
    connect(bttnCombine, &QPushButton::clicked, this, &TfrmMain::bttnCombineClick);
    connect(bttnIndicatormaps, &QPushButton::clicked, this, &TfrmMain::bttnIndicatormapsClick);
    connect(bttnDataReady, &QPushButton::clicked, this, &TfrmMain::bttnDataReadyClick);
    connect(bttnRegressions, &QPushButton::clicked, this, &TfrmMain::bttnRegressionsClick);
    connect(bttnRegressionMap, &QPushButton::clicked, this, &TfrmMain::bttnRegressionMapClick);
    connect(bttnProceedVariogramAnalysis, &QPushButton::clicked, this, &TfrmMain::bttnProceedVariogramAnalysisClick);
    connect(bttnExperimentalSemivariogram, &QPushButton::clicked, this, &TfrmMain::bttnExperimentalSemivariogramClick);
    connect(bttnFIT, &QPushButton::clicked, this, &TfrmMain::bttnFITClick);
    connect(bttnGotoKriging, &QPushButton::clicked, this, &TfrmMain::bttnGotoKrigingClick);
    connect(bttnBK3Dprep, &QPushButton::clicked, this, &TfrmMain::bttnBK3DprepClick);
    connect(bttnKriging, &QPushButton::clicked, this, &TfrmMain::bttnKrigingClick);

    connect(mmReclassifiedCat, &QPlainTextEdit::textChanged, this, [this] { handler([this] { mmReclassifiedCatChange(); }); });
    connect(chckbxLogit, &QCheckBox::toggled, this, [this](bool) { handler([this] { chckbxLogitChange(); }); });
    connect(edtCpcrit, &QLineEdit::textChanged, this, [this](const QString&) { handler([this] { edtCpcritChange(); }); });
    connect(spndtNrLags, &QSpinBox::valueChanged, this, [this](int) { handler([this] { spndtNrLagsChange(); }); });
    connect(fltspndtLagSize, &QDoubleSpinBox::valueChanged, this, [this](double) { handler([this] { fltspndtLagSizeChange(); }); });
    connect(cmbbxVariogramType, &QComboBox::currentIndexChanged, this, [this](int) { handler([this] { cmbbxVariogramTypeChange(); }); });
    connect(chckbxShowPARfile, &QCheckBox::toggled, this, [this](bool) { handler([this] { chckbxShowPARfileChange(); }); });
    connect(chckbxShowLOGfile, &QCheckBox::toggled, this, [this](bool) { handler([this] { chckbxShowLOGfileChange(); }); });
}

// ---------------------------------------------------------------- guards

void TfrmMain::step(const std::function<void()>& fn) {
    {
        // fn runs only when this scope is entered. The scope ends at the closing brace, after
        // IDLE.
        ui::Busy::Scope scope(busy_);
        if (!scope.entered()) return;
        // the status and the bar are reset after every step, also before its failure is shown
        ui::guarded(*services_, [&] {
            try {
                fn();
            } catch (...) {
                IDLE();
                throw;
            }
        });
        IDLE();
    }
    // Checked after the scope is gone. A close refused by closeEvent during the step is queued
    // again, and reaches closeEvent after this handler has returned.
    if (closePending_ && !busy_.active()) {
        closePending_ = false;
        QTimer::singleShot(0, this, &QWidget::close);
    }
}

// Only the error guard: no busy scope and no status reset, for quick reactions to changes.
void TfrmMain::handler(const std::function<void()>& fn) { ui::guarded(*services_, fn); }

// ---------------------------------------------------------------- status and log

// A step that reports once per model or row would spend its time painting: the status line and
// the bar are each painted at once at most every 40 ms; in between the new text or value waits for
// the next event round.
namespace {
void paintNow(QWidget* w, QElapsedTimer& painted) {
    // The first call, and any call 40 ms or more after the last paint, paints. Updates at 0, 10
    // and 50 ms paint at 0 and 50.
    if (painted.isValid() && painted.elapsed() < 40) return;
    // repaint paints at once, so the text or value shows even while the step keeps the event loop
    // busy.
    w->repaint();
    painted.start();
}
}  // namespace

void TfrmMain::status(const std::string& text) {
    // The text is always set; only its painting waits.
    lblProgress->setText(QString::fromStdString(text));
    paintNow(lblProgress, statusPainted_);
}

void TfrmMain::progress(int percent) {
    // Out-of-range reports are clamped: -5 shows as 0 and 130 as 100.
    const int v = std::clamp(percent, 0, 100);
    // The same value is neither set nor painted, so repeated reports cost nothing.
    if (v == progress1->value()) return;
    progress1->setValue(v);
    paintNow(progress1, progressPainted_);
}

void TfrmMain::IDLE() {
    status("Idle");
    // Goes through progress, so a bar already at 0 is not painted again.
    progress(0);
}

// Forwards to the core log, so steps can log through the window.
void TfrmMain::ADDLOG(const std::string& line) { untmain::ADDLOG(line); }

// ---------------------------------------------------------------- window events

bool TfrmMain::event(QEvent* e) {
    // Each activation calls FormActivate, which acts only while FIRSTSTART is set.
    if (e->type() == QEvent::WindowActivate) FormActivate();
    // strgrdAUXgrids is null until buildImport, so font changes during construction are skipped
    // here.
    if (e->type() == QEvent::FontChange && strgrdAUXgrids) fitToFont();
    return QMainWindow::event(e);
}

void TfrmMain::FormActivate() {
    // Cleared on the first pass, so later activations and the queued call from the program start
    // do nothing.
    if (!state_.FIRSTSTART) return;
    // Two copies in one folder would write over each other's files: the second one stops before
    // it changes anything.
    if (!folderLock_) folderLock_ = std::make_unique<untmain::FolderLock>();
    if (!folderLock_->tryLock()) {
        state_.FIRSTSTART = false;
        folderInUse_ = true;
        closing_ = true;  // the close leaves the folder alone
        handler([this] { services_->showWarning(folderLock_->message()); });
        // The close is queued, so this activation handler returns first. Exit code 1 marks the
        // refused start.
        QTimer::singleShot(0, this, [this] {
            close();
            QCoreApplication::exit(1);
        });
        return;
    }
    step([this] {
        // Cleared inside the step, so a step whose scope is not entered leaves the first start to
        // a later activation.
        state_.FIRSTSTART = false;
        const std::vector<std::string> reports = untmain::clearOldLog();
        INIT();
        IDLE();
        tbcntrlSTEPSChange(this);
        if (!reports.empty()) {  // the window shows before they go, and a close stops their removal
            untmain::removeOldReports(reports, *services_, *this, [this] { return closeRequested(); });
            IDLE();
            // A close asked for during the removal skips the batch run; step() then repeats that
            // close.
            if (closePending_) return;
        }
        // When autorun.txt is in the working folder, the batch run starts at once, inside this
        // same step.
        if (rtl::fileExists("autorun.txt")) {
            repaint();  // the window shows before the run's first step
            services_->processEvents();
            BATCH();
        }
    });
}

// Keeps the lock runProgram already holds, so FormActivate makes no second one.
void TfrmMain::holdFolder(std::unique_ptr<untmain::FolderLock> lock) { folderLock_ = std::move(lock); }

int runProgram(ui::Services* dialogs) {
    auto lock = std::make_unique<untmain::FolderLock>();
    // The lock is taken before any window exists. A second copy in the folder warns and returns 1
    // without building the window.
    if (!lock->tryLock()) {
        QtServices qtDialogs(nullptr);
        (dialogs ? *dialogs : qtDialogs).showWarning(lock->message());
        return 1;
    }
    TfrmMain w(dialogs);
    // The window lives on this stack frame and owns the lock until exec returns and the window is
    // destroyed.
    w.holdFolder(std::move(lock));
    w.show();
    // Platforms without window activation (offscreen) still get the first start.
    QTimer::singleShot(0, &w, &TfrmMain::FormActivate);
    return QApplication::exec();
}

void TfrmMain::closeEvent(QCloseEvent* e) {
    if (busy_.active()) {  // the running step ends first; then the close is repeated
        closePending_ = true;
        e->ignore();
        return;
    }
    // FormClose runs at most once per window. It never runs for the copy that found the folder in
    // use, since FormActivate set closing_ first.
    if (!closing_) {
        closing_ = true;
        handler([this] { FormClose(); });
    }
    // Accepted once FormClose has run under handler's guard.
    e->accept();
}

void TfrmMain::FormClose() {
    // In order: the work files are removed, the log's full path is shown, the log is shut down,
    // the About window is closed and the event loop is told to quit.
    untmain::removeWorkFiles(chckbxPoints->isChecked());
    // The absolute path of QV.log in the working folder, with the platform's separators.
    services_->showMessage("Logfile: " + QDir::toNativeSeparators(QDir::current().absoluteFilePath(untmain::LOGFILENAME)).toStdString());
    untmain::logShutdown();
    frmAbout_->close();
    QCoreApplication::quit();
}

void TfrmMain::MenuItem2Click() {
    // The owned About window is reused: show, then raise to bring it forward when it is already
    // open.
    frmAbout_->show();
    frmAbout_->raise();
}

// ---------------------------------------------------------------- wizard frame

void TfrmMain::tbcntrlSTEPSChange(QObject*) {
    QGroupBox* boxes[] = {grpbx0_Import, grpbx1_Transform, grpbx2_Regression, grpbx3_Variogram, grpbx4_Kriging};
    for (QGroupBox* b : boxes) b->setVisible(false);
    const int i = tbcntrlSTEPS->currentIndex();
    // Only indices 0..4 show a box. At -1, with no current tab, all stay hidden.
    if (i >= 0 && i < 5) boxes[i]->setVisible(true);
    // Each box is repainted at once, so the switch shows even when no events are handled for a
    // while.
    for (QGroupBox* b : boxes) b->repaint();
    repaint();
}

void TfrmMain::switchToTab(int index) {
    {
        // Signals are blocked, so the tab change does not also run the currentChanged handler. The
        // boxes are switched once, directly, below.
        QSignalBlocker block(tbcntrlSTEPS);
        tbcntrlSTEPS->setCurrentIndex(index);
    }
    tbcntrlSTEPSChange(this);
}

void TfrmMain::INIT() {
    untmain::INIT(state_);
    switchToTab(0);
    bttnAsc->setEnabled(true);
    // After the reset only adding a grid is possible. The later import buttons wait for the grid
    // test.
    bttnData->setEnabled(false);
    bttnAscTest->setEnabled(false);
    bttnImportPointData->setEnabled(false);
    bttnImportReady->setEnabled(false);
    // 200 matches MAXNOVARCLASSES, the column count of the LAGS and VARIOGRAM tables.
    spndtNrLags->setMaximum(200);
    spndtNrLags->setMinimum(5);
    // Redraws every slot column, emptying the ones the reset freed.
    STRGRDAUXGRIDSUPDATE(state_.NOAUX);
}

// ---------------------------------------------------------------- grids

void TfrmMain::STRGRDAUXGRIDSUPDATE(int32_t count) {
    // Every slot column is rewritten, used or not. Slots beyond count get gridColumn with false,
    // so a removed grid's old text is replaced.
    for (int32_t slot = 1; slot <= untmain::MAXNOAUX; ++slot) {
        const untmain::GridColumn col = untmain::gridColumn(state_, slot, slot <= count);
        for (int r = 0; r < untmain::GRIDTABLEROWS; ++r) {
            const QString text = QString::fromStdString(col.cells[static_cast<size_t>(r)]);
            // Items are created on the first fill and reused after that, keeping their left
            // alignment.
            if (auto* it = strgrdAUXgrids->item(r, slot)) {
                it->setText(text);
            } else {
                it = new QTableWidgetItem(text);
                it->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
                strgrdAUXgrids->setItem(r, slot, it);
            }
        }
        // Each slot column takes the width gridColumn gives it.
        strgrdAUXgrids->setColumnWidth(slot, col.width);
    }
    strgrdAUXgrids->repaint();
}

void TfrmMain::bttnAscClick() {
    step([this] {
        // A cancelled dialog does nothing. The dialog updates FilterIndex, so the next open starts
        // on the same filter.
        if (auto name = services_->openFile(pndlgOpen.Filter, pndlgOpen.FilterIndex)) BTTNASCDO(*name);
    });
}

void TfrmMain::BTTNASCDO(const std::string& fileName) {
    untmain::addGrid(state_, fileName, *services_, this);
    STRGRDAUXGRIDSUPDATE(state_.NOAUX);
    // The test becomes possible once at least one grid is held.
    if (state_.NOAUX >= 1) bttnAscTest->setEnabled(true);
}

void TfrmMain::bttnAscTestClick() {
    step([this] { BTTNASCTESTCLICKDO(); });
}

void TfrmMain::BTTNASCTESTCLICKDO() {
    const bool same = untmain::testExtents(state_, state_, *services_, *this);
    // When the test finds the grids alike, adding grids stops and choosing a point file opens.
    // Otherwise adding grids stays open.
    bttnAsc->setEnabled(!same);
    bttnData->setEnabled(same);
    // The test is disabled either way. bttnAscClick enables it again after the next grid is added.
    bttnAscTest->setEnabled(false);
    bttnImportPointData->setEnabled(false);
    bttnImportReady->setEnabled(false);
}

// Opens at the mouse position on any cell click; the clicked column stays current for
// MenuItem1Click.
void TfrmMain::strgrdAUXgridsClick() { pppmnGridEdit->popup(QCursor::pos()); }

void TfrmMain::MenuItem1Click() {
    // The current column is the slot to remove, because the column index equals the slot number.
    step([this] { REMOVECOLUMN(strgrdAUXgrids->currentColumn(), true); });
}

void TfrmMain::REMOVECOLUMN(int32_t slot, bool tell) {
    // tell chooses the removeGrid call that reports through services_. When removeGrid returns
    // false, the table and the button stay as they were.
    if (!(tell ? untmain::removeGrid(state_, slot, *services_) : untmain::removeGrid(state_, slot))) return;
    STRGRDAUXGRIDSUPDATE(state_.NOAUX);
    // The test button follows whether any grid is left after the removal.
    bttnAscTest->setEnabled(state_.NOAUX > 0);
}
