/*
 * Builds the main window of a five-step workflow and routes its events. The five step group boxes
 * share one rectangle under a tab bar, and tbcntrlSTEPSChange shows only the box of the current
 * tab. Button clicks run through step, which refuses a second step while one is busy and repeats a
 * close that arrived during the step once it ends; change signals run through handler, which takes
 * no busy scope. The first window activation resets state_ through INIT and runs BATCH when
 * autorun.txt exists, while a status line and a progress bar report on long steps with their
 * repaints held down.
 */
#include "untmain.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDoubleSpinBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabBar>
#include <QTableWidget>
#include <QTimer>
#include <algorithm>
#include <climits>

#include "core/gridimport.h"
#include "core/qvlog.h"
#include "qtservices.h"
#include "radiogroup.h"
#include "rtl/files.h"
#include "untAbout.h"

namespace untmain {
// Points at the first main window constructed; the destructor clears it only if it still points
// there.
TfrmMain* FRMMAIN = nullptr;
}

namespace {

// Real spin edit that keeps the 32-bit values the steps give it and shows the fewest decimals
// that still read back to the same 32-bit value.
class TFloatSpinEdit : public QDoubleSpinBox {
public:
    // Fifteen decimals keep the box from rounding the stored value; textFromValue trims what is
    // shown.
    explicit TFloatSpinEdit(QWidget* parent) : QDoubleSpinBox(parent) { setDecimals(15); }
    QString textFromValue(double v) const override {
        const float f = static_cast<float>(v);
        // Tries 0 decimals upward and keeps the first text that reads back to the same float. For
        // 0.1, "0" fails and "0.1" reads back to 0.1f and is shown. The locale is used both ways
        // so the decimal separator matches.
        for (int d = 0; d < 15; ++d) {
            const QString t = locale().toString(v, 'f', d);
            if (static_cast<float>(locale().toDouble(t)) == f) return t;
        }
        // Reached only when no shorter text reads back to the float.
        return locale().toString(v, 'f', 15);
    }
};

// Pairs of caption and pattern separated by bars; it is stored in pndlgOpen.Filter and handed to
// services_->openFile.
const char* const kOpenFilter = "ascii-grids (*.asc)|*.asc|csv-files (*.csv)|*.csv|all files (*.*)|*.*";

template <class W>
W* place(W* w, const char* name, int x, int y, int width, int height) {
    w->setObjectName(name);
    w->setGeometry(x, y, width, height);
    return w;
}

QPushButton* button(QWidget* p, const char* name, const char* caption, int x, int y, int w, int h = 24) {
    return place(new QPushButton(caption, p), name, x, y, w, h);
}

QLabel* label(QWidget* p, const char* name, const char* caption, int x, int y, int w, int h = 16) {
    return place(new QLabel(caption, p), name, x, y, w, h);
}

QLineEdit* edit(QWidget* p, const char* name, const char* text, int x, int y, int w, int h = 22) {
    return place(new QLineEdit(text, p), name, x, y, w, h);
}

QCheckBox* checkBox(QWidget* p, const char* name, const char* caption, bool ticked, int x, int y, int w) {
    auto* c = place(new QCheckBox(caption, p), name, x, y, w, 20);
    c->setChecked(ticked);
    return c;
}

QPlainTextEdit* memo(QWidget* p, const char* name, int x, int y, int w, int h) {
    auto* m = place(new QPlainTextEdit(p), name, x, y, w, h);
    // No wrapping, and both scroll bars always shown; buildTransform relaxes the bars for its
    // memo.
    m->setLineWrapMode(QPlainTextEdit::NoWrap);
    m->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return m;
}

QListWidget* listBox(QWidget* p, const char* name, int x, int y, int w, int h) {
    auto* l = place(new QListWidget(p), name, x, y, w, h);
    // Extended selection lets several categories be combined in one press.
    l->setSelectionMode(QAbstractItemView::ExtendedSelection);
    return l;
}

TImage* image(QWidget* p, const char* name, int x, int y, int w, int h) {
    auto* i = place(new TImage(p), name, x, y, w, h);
    i->setFixedSize(w, h);
    return i;
}

QComboBox* comboBox(QWidget* p, const char* name, int x, int y, int w) {
    return place(new QComboBox(p), name, x, y, w, 22);
}

QGroupBox* groupBox(QWidget* p, const char* name, const char* caption, int x, int y, int w, int h) {
    return place(new QGroupBox(caption, p), name, x, y, w, h);
}

QFont fixedPitch() {
    // A fixed-pitch font keeps the columns of the BK3D parameter and log files aligned.
    QFont f("Courier New");
    f.setStyleHint(QFont::TypeWriter);
    f.setPixelSize(11);
    return f;
}

}  // namespace

// ---------------------------------------------------------------- construction

TfrmMain::TfrmMain(ui::Services* dialogs, QWidget* parent) : QMainWindow(parent) {
    setObjectName("frmMain");
    // Without injected services the window makes its own QtServices and owns it through
    // ownServices_; either way services_ is non-null after this.
    if (!dialogs) {
        ownServices_ = std::make_unique<QtServices>(this);
        dialogs = ownServices_.get();
    }
    services_ = dialogs;
    pndlgOpen.Filter = kOpenFilter;

    setWindowTitle("Kalvenor");
    QFont f("Arial");
    f.setPixelSize(11);
    setFont(f);
    resize(736, 556);

    // The frame comes first because the other builders place their widgets in its group boxes;
    // connectHandlers comes last because it uses widgets from all of them.
    buildFrame();
    buildImport();
    buildTransform();
    buildRegression();
    buildVariogram();
    buildKriging();
    connectHandlers();
    if (!untmain::FRMMAIN) untmain::FRMMAIN = this;
}

TfrmMain::~TfrmMain() {
    if (untmain::FRMMAIN == this) untmain::FRMMAIN = nullptr;
}

void TfrmMain::buildFrame() {
    auto* central = new QWidget(this);
    central->setObjectName("client");
    setCentralWidget(central);

    auto* menu = menuBar();
    menu->setObjectName("mnmnMenu");
    MenuItem2 = menu->addAction("About");
    MenuItem2->setObjectName("MenuItem2");

    // A bare tab bar, not a tab widget: the pages are the group boxes below, toggled by
    // tbcntrlSTEPSChange.
    tbcntrlSTEPS = place(new QTabBar(central), "tbcntrlSTEPS", 4, 2, 728, 24);
    for (const char* t : {"Data import", "Data transformation", "Regression and backtransformation",
                          "Fitting variogram of residuals", "Ordinary Kriging of residuals"})
        tbcntrlSTEPS->addTab(t);
    tbcntrlSTEPS->setCurrentIndex(0);

    // All five boxes take this one rectangle; only one is visible at a time.
    const int x = 4, y = 28, w = 728, h = 474;
    grpbx0_Import = groupBox(central, "grpbx0_Import", " 1. Import point data and grid maps with auxiliary data ", x, y, w, h);
    grpbx1_Transform = groupBox(central, "grpbx1_Transform", " 2. Data transformation and reclassification ", x, y, w, h);
    grpbx2_Regression = groupBox(central, "grpbx2_Regression", " 3. Regression and backtransformation ", x, y, w, h);
    grpbx3_Variogram = groupBox(central, "grpbx3_Variogram", " 4. Estimation of the variogram of the residuals ", x, y, w, h);
    grpbx4_Kriging = groupBox(central, "grpbx4_Kriging", " 5. Ordinary kriging of the residuals ", x, y, w, h);

    lblProgress = label(central, "lblProgress", "Progress", 4, 508, 420, 20);
    lblProgress->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    progress1 = place(new QProgressBar(central), "progress1", 432, 508, 300, 20);
    progress1->setRange(0, 100);
    progress1->setValue(0);

    // Popup menus: this one opens from strgrdAUXgridsClick, the next from the custom context-menu
    // request of mmBK3Dpar.
    pppmnGridEdit = new QMenu(this);
    pppmnGridEdit->setObjectName("pppmnGridEdit");
    MenuItem1 = pppmnGridEdit->addAction("Remove ascii-grid under cursor");
    MenuItem1->setObjectName("MenuItem1");

    ppmn4mmBK3Dpar = new QMenu(this);
    ppmn4mmBK3Dpar->setObjectName("ppmn4mmBK3Dpar");
    MenuItem3 = ppmn4mmBK3Dpar->addAction("Save (edited) file");
    MenuItem3->setObjectName("MenuItem3");
}

void TfrmMain::buildImport() {
    QWidget* g = grpbx0_Import;
    Label1 = label(g, "Label1", "a. Add ascii-grid with auxiliary data", 12, 24, 260);
    bttnAsc = button(g, "bttnAsc", "...", 280, 20, 32);

    // Column 0 holds the row titles and columns 1..MAXNOAUX one grid slot each, so a column index
    // is a slot number; REMOVECOLUMN relies on this.
    strgrdAUXgrids = place(new QTableWidget(untmain::GRIDTABLEROWS, untmain::MAXNOAUX + 1, g), "strgrdAUXgrids", 12, 50, 704, 180);
    strgrdAUXgrids->horizontalHeader()->hide();
    strgrdAUXgrids->verticalHeader()->hide();
    strgrdAUXgrids->setEditTriggers(QAbstractItemView::NoEditTriggers);
    strgrdAUXgrids->setSelectionMode(QAbstractItemView::SingleSelection);
    // No context menu: a click on a cell opens pppmnGridEdit instead.
    strgrdAUXgrids->setContextMenuPolicy(Qt::NoContextMenu);
    strgrdAUXgrids->setColumnWidth(0, 64);
    for (int r = 0; r < untmain::GRIDTABLEROWS; ++r) {
        auto* it = new QTableWidgetItem(untmain::GRIDTABLETITLES[static_cast<size_t>(r)]);
        it->setFlags(Qt::ItemIsEnabled);  // the fixed column
        it->setBackground(palette().button());
        strgrdAUXgrids->setItem(r, 0, it);
        strgrdAUXgrids->setRowHeight(r, 22);
    }

    bttnAscTest = button(g, "bttnAscTest", "b. Test and proceed", 12, 236, 200);

    Label2 = label(g, "Label2", "c. Add structured file with point data", 12, 272, 260);
    bttnData = button(g, "bttnData", "...", 280, 268, 32);
    mmData = memo(g, "mmData", 12, 298, 360, 160);
    strgrdPointData = place(new QTableWidget(3, 3, g), "strgrdPointData", 12, 298, 360, 160);
    strgrdPointData->verticalHeader()->hide();
    strgrdPointData->horizontalHeader()->hide();

    Label3 = label(g, "Label3", "Column separator", 390, 272, 160);
    edtSEP = edit(g, "edtSEP", ";", 560, 270, 40);
    Label4 = label(g, "Label4", "Top lines to be skipped", 390, 300, 160);
    edtHeader = edit(g, "edtHeader", "1", 560, 298, 40);
    Label5 = label(g, "Label5", "Column with X", 390, 328, 160);
    edtX = edit(g, "edtX", "1", 560, 326, 40);
    Label6 = label(g, "Label6", "Column with Y", 390, 356, 160);
    edtY = edit(g, "edtY", "2", 560, 354, 40);
    Label7 = label(g, "Label7", "Column with target variable", 390, 384, 160);
    edtZ = edit(g, "edtZ", "3", 560, 382, 40);
    bttnImportPointData = button(g, "bttnImportPointData", "d. Import point data", 390, 412, 200);
    bttnImportReady = button(g, "bttnImportReady", "e. Ready, proceed", 390, 440, 200);
}

void TfrmMain::buildTransform() {
    QWidget* g = grpbx1_Transform;
    GroupBox1 = groupBox(g, "GroupBox1", " Auxiliary maps ", 8, 20, 420, 440);
    GroupBox3 = groupBox(GroupBox1, "GroupBox3", " Reclassify categorical map and produce indicator maps ", 8, 20, 404, 370);
    QWidget* c = GroupBox3;
    cmbbxMaps = comboBox(c, "cmbbxMaps", 8, 22, 210);
    cmbbxMaps->setEditable(true);
    // Index -1 before the edit text, so the prompt shows with no map chosen.
    cmbbxMaps->setCurrentIndex(-1);
    cmbbxMaps->setEditText("Select (categorical!) map");
    bttnMapSelected = button(c, "bttnMapSelected", "b. Find occuring categories", 224, 21, 172);
    Label8 = label(c, "Label8", "Unique categories in map", 8, 52, 180);
    lstbxCategories = listBox(c, "lstbxCategories", 8, 70, 120, 200);
    Label9 = label(c, "Label9", "a. Type reclassified categories", 200, 52, 200);
    mmReclassifiedCat = memo(c, "mmReclassifiedCat", 200, 70, 196, 80);
    mmReclassifiedCat->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mmReclassifiedCat->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Label10 = label(c, "Label10", "=", 134, 160, 12);
    cmbbxReclassifiedCat = comboBox(c, "cmbbxReclassifiedCat", 200, 158, 196);
    cmbbxReclassifiedCat->setEditable(true);
    cmbbxReclassifiedCat->setCurrentIndex(-1);
    cmbbxReclassifiedCat->setEditText("Reclassified categories");
    bttnCombine = button(c, "bttnCombine", "c. >>>", 134, 186, 60);
    Label11 = label(c, "Label11", "Combined categories", 200, 186, 196);
    lstbxReclassify = listBox(c, "lstbxReclassify", 200, 204, 196, 120);
    Label12 = label(c, "Label12", "Select >=1 Unique categories and", 8, 276, 190);
    Label13 = label(c, "Label13", "1 Reclassified category then press >>>", 8, 292, 190);
    bttnIndicatormaps = button(c, "bttnIndicatormaps", "d. Make Indicator maps", 200, 332, 196);
    // Hidden until bttnMapSelectedClick has found a map's categories.
    for (QWidget* w : std::initializer_list<QWidget*>{Label10, Label11, Label12, Label13, cmbbxReclassifiedCat,
                                                      bttnCombine, lstbxReclassify, bttnIndicatormaps})
        w->setVisible(false);
    bttnPCA = button(GroupBox1, "bttnPCA", "e. Convert maps to PCA-maps (void)", 8, 400, 404);
    bttnPCA->setEnabled(false);

    GroupBox2 = groupBox(g, "GroupBox2", " Point data ", 436, 20, 284, 400);
    QWidget* p = GroupBox2;
    Label14 = label(p, "Label14", "CPDF before logit transformation", 8, 20, 200);
    imgPointDist = image(p, "imgPointDist", 8, 38, 150, 150);
    Label16 = label(p, "Label16", "Normal distribution", 164, 100, 116);
    Label15 = label(p, "Label15", "CPDF after logit transformation", 8, 196, 200);
    imgLogitPointDist = image(p, "imgLogitPointDist", 8, 214, 150, 150);
    Label17 = label(p, "Label17", "Normal distribution", 164, 276, 116);
    for (QLabel* l : {Label16, Label17}) l->setStyleSheet("color: #0000ff;");
    chckbxLogit = checkBox(p, "chckbxLogit", "Use logit transform for further analysis", true, 8, 370, 270);
    bttnDataReady = button(g, "bttnDataReady", "f. Data transformation and reclassification ready; proceed.", 436, 428, 284, 36);
    // Stays off until bttnIndicatormapsClick enables it.
    bttnDataReady->setEnabled(false);
}

void TfrmMain::buildRegression() {
    QWidget* g = grpbx2_Regression;
    bttnRegressions = button(g, "bttnRegressions",
                             "a. Fit of all combinations of models and automatic selection of the best model", 8, 20, 500);
    chckbxManualRegressionModelSelection = checkBox(g, "chckbxManualRegressionModelSelection",
                                                    "I choose Manual Regression Model Selection", false, 516, 22, 204);
    Label20 = label(g, "Label20", "Cp<=(p+         ). Meaning Mallow's Cp should be <= fitted parameters + input value", 8, 50, 520);
    edtCpcrit = edit(g, "edtCpcrit", "1.7", 52, 47, 40);
    {
        // The edit sits in the caption's gap, whatever the font.
        const QFontMetrics fm(Label20->font());
        const int gapX = 8 + fm.horizontalAdvance(QStringLiteral("Cp<=(p+"));
        const int gapW = fm.horizontalAdvance(QStringLiteral("         "));
        // At least 34 pixels wide even when nine spaces measure less.
        edtCpcrit->setGeometry(gapX, 47, std::max(gapW, 34), 22);
    }
    edtCpcrit->setAlignment(Qt::AlignCenter);
    Label18 = label(g, "Label18", "Regression summary of best fitted model (by Mallow's Cp)", 8, 74, 400);
    mmBestFit = memo(g, "mmBestFit", 8, 92, 500, 140);
    Label19 = label(g, "Label19", "Observed versus fitted values of best fitted model", 8, 240, 300);
    imgBestFit = image(g, "imgBestFit", 8, 258, 200, 200);
    bttnRegressionMap = button(g, "bttnRegressionMap",
                               "b. Use best regression model to make regression map (with backtransformation)", 216, 236, 500);
    bttnRegressionMap->setEnabled(false);
    imgMAP = image(g, "imgMAP", 216, 264, 200, 200);
    lblMap = label(g, "lblMap", "Map", 424, 266, 200);
    bttnProceedVariogramAnalysis = button(g, "bttnProceedVariogramAnalysis", "c. Proceed with variogram analysis", 424, 432, 292);
    bttnProceedVariogramAnalysis->setEnabled(false);
    lstbxSORTEDCSV = listBox(g, "lstbxSORTEDCSV", 600, 300, 100, 40);
    lstbxSelectie = listBox(g, "lstbxSelectie", 600, 350, 100, 40);
    lstbxSORTEDCSV->setVisible(false);
    lstbxSelectie->setVisible(false);
}

void TfrmMain::buildVariogram() {
    QWidget* g = grpbx3_Variogram;
    Label23 = label(g, "Label23", "a. Calculation of experimental variogram", 8, 20, 280);
    Label21 = label(g, "Label21", "Nr Distance classes (lags)", 8, 42, 160);
    spndtNrLags = place(new QSpinBox(g), "spndtNrLags", 170, 39, 70, 22);
    spndtNrLags->setRange(0, INT_MAX);  // limits come with the reset
    spndtNrLags->setValue(50);
    Label22 = label(g, "Label22", "Lag size", 8, 66, 160);
    fltspndtLagSize = place(new TFloatSpinEdit(g), "fltspndtLagSize", 170, 63, 110, 22);
    fltspndtLagSize->setRange(0, 10000000);
    fltspndtLagSize->setValue(10);
    lblCriterium = label(g, "lblCriterium", "ccc", 8, 88, 280, 28);
    lblCriterium->setWordWrap(true);
    chckbxPoints = checkBox(g, "chckbxPoints", "Show point-to-point semivariances (slow!)", false, 8, 116, 280);
    bttnExperimentalSemivariogram = button(g, "bttnExperimentalSemivariogram", "b. Make experimental variogram", 8, 138, 280);
    rdgrpVariogramType = place(new TRadioGroup(" Variogram Type ", {"Exponential", "Gaussian"}, 2, g),
                               "rdgrpVariogramType", 8, 166, 280, 44);
    rdgrpWeighting = place(new TRadioGroup(" Weighted fit ", {"Weighted by point pairs", "Unweighted"}, 2, g),
                           "rdgrpWeighting", 8, 212, 280, 44);
    rdgrpConstant = place(new TRadioGroup(" Fit nugget? ", {"Fit nugget", "Nugget=0"}, 2, g), "rdgrpConstant", 8, 258, 280, 44);
    // Index 0 everywhere: Exponential, weighted by point pairs, fit nugget; BTTNFITDO reads index
    // 0 of the last two as those choices.
    for (TRadioGroup* r : {rdgrpVariogramType, rdgrpWeighting, rdgrpConstant}) r->setItemIndex(0);
    bttnFIT = button(g, "bttnFIT", "c. Fit and display variogram", 8, 306, 280);
    bttnFIT->setEnabled(false);
    imgLegend = image(g, "imgLegend", 8, 332, 160, 140);
    imgVariogram = image(g, "imgVariogram", 300, 20, 400, 400);
    bttnGotoKriging = button(g, "bttnGotoKriging", "d. Continue", 300, 428, 200);
    bttnGotoKriging->setEnabled(false);
}

void TfrmMain::buildKriging() {
    QWidget* g = grpbx4_Kriging;
    Label24 = label(g, "Label24", "a. Choose and specify variogram", 8, 20, 220);
    cmbbxVariogramType = comboBox(g, "cmbbxVariogramType", 8, 40, 160);
    // The first two items follow the order of rdgrpVariogramType, which GOTOKRIGINGDO uses to copy
    // the index across.
    cmbbxVariogramType->addItems({"Exponential", "Gaussian", "Spherical"});
    cmbbxVariogramType->setCurrentIndex(0);
    lblVariogramFormula = label(g, "lblVariogramFormula", "gamma=C0 + (Sill-C0)*(1-exp(-h/R))", 176, 43, 300);
    lblYMIN = label(g, "lblYMIN", "Nugget C0", 8, 70, 230);
    edtYMIN = edit(g, "edtYMIN", "edtYMIN", 240, 67, 120);
    lblA = label(g, "lblA", "(Sill-C0)", 8, 96, 230);
    edtA = edit(g, "edtA", "edtA", 240, 93, 120);
    lblR = label(g, "lblR", "\"Range\" R", 8, 122, 230);
    edtR = edit(g, "edtR", "edtR", 240, 119, 120);
    bttnBK3Dprep = button(g, "bttnBK3Dprep", "b. Prepare Kriging", 8, 150, 200);
    chckbxShowPARfile = checkBox(g, "chckbxShowPARfile", "Show BK3D-parameterfile", false, 8, 206, 200);
    bttnKriging = button(g, "bttnKriging", "c. Kriging of residuals", 8, 178, 200);
    bttnKriging->setEnabled(false);
    chckbxShowLOGfile = checkBox(g, "chckbxShowLOGfile", "Show BK3D-logfile", false, 8, 228, 200);
    lblShowParFile = label(g, "lblShowParFile", "BK3D-inputfile", 8, 254, 200);
    mmBK3Dpar = memo(g, "mmBK3Dpar", 8, 272, 300, 180);
    mmBK3Dpar->setFont(fixedPitch());
    // A custom context menu lets right-clicks raise ppmn4mmBK3Dpar, connected in connectHandlers.
    mmBK3Dpar->setContextMenuPolicy(Qt::CustomContextMenu);
    lblShowLOGfile = label(g, "lblShowLOGfile", "BK3D-logfile", 8, 254, 200);
    mmBK3Dlog = memo(g, "mmBK3Dlog", 8, 272, 300, 180);
    mmBK3Dlog->setFont(fixedPitch());
    mmBK3Dlog->setReadOnly(true);
    // The parameter and log memos share one rectangle and start hidden.
    for (QWidget* w : std::initializer_list<QWidget*>{lblShowParFile, mmBK3Dpar, lblShowLOGfile, mmBK3Dlog})
        w->setVisible(false);
    Label27 = label(g, "Label27", "Kriged map of residuals", 316, 156, 200);
    imgMapRes = image(g, "imgMapRes", 316, 174, 200, 200);
    Label28 = label(g, "Label28", "blue=masked by regression map", 316, 378, 200);
    Label29 = label(g, "Label29", "red=no nearby data points", 316, 394, 200);
    Label30 = label(g, "Label30", "Kalvenor map", 520, 156, 200);
    imgMapQV = image(g, "imgMapQV", 520, 174, 200, 200);
    Label31 = label(g, "Label31", "red=no regression prediction", 520, 378, 200);
}

void TfrmMain::connectHandlers() {
    // Runs through handler, not step, so a tab change is handled even while a step is busy.
    connect(tbcntrlSTEPS, &QTabBar::currentChanged, this, [this](int) { handler([this] { tbcntrlSTEPSChange(tbcntrlSTEPS); }); });
    connect(MenuItem2, &QAction::triggered, this, [this] { handler([this] { MenuItem2Click(); }); });
    // Connected directly: MenuItem1Click wraps its work in step itself.
    connect(MenuItem1, &QAction::triggered, this, &TfrmMain::MenuItem1Click);
    connect(MenuItem3, &QAction::triggered, this, &TfrmMain::MenuItem3Click);
    connect(mmBK3Dpar, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { ppmn4mmBK3Dpar->popup(mmBK3Dpar->mapToGlobal(at)); });
    connect(strgrdAUXgrids, &QTableWidget::cellClicked, this, [this](int, int) { handler([this] { strgrdAUXgridsClick(); }); });

    // The click methods shown wrap their work in step, so no wrapper is added here.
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

    // Change signals go through handler, which takes no busy scope, so they run even while a step
    // is busy.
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
        // The scope ends with the inner block, so busy_ is released before the pending close is
        // checked.
        ui::Busy::Scope scope(busy_);
        // A click while another step runs is dropped.
        if (!scope.entered()) return;
        ui::guarded(*services_, fn);
    }
    // A close refused during the step is repeated now; the zero-delay timer runs it after the
    // current event has returned instead of inside this call.
    if (closePending_ && !busy_.active()) {
        closePending_ = false;
        QTimer::singleShot(0, this, &QWidget::close);
    }
}

void TfrmMain::handler(const std::function<void()>& fn) { ui::guarded(*services_, fn); }

// ---------------------------------------------------------------- status and log

// A step that reports once per model would spend its time painting: the status line is
// painted at once at most every 40 ms; in between the new text waits for the next event round.
void TfrmMain::status(const std::string& text) {
    lblProgress->setText(QString::fromStdString(text));
    // The first call always paints. With calls at 0, 10 and 50 ms, the 10 ms text waits for the
    // next event round while the 50 ms one paints, 50 ms after the last paint.
    if (statusPainted_.isValid() && statusPainted_.elapsed() < 40) return;
    lblProgress->repaint();
    statusPainted_.start();
}

void TfrmMain::progress(int percent) {
    const int v = std::clamp(percent, 0, 100);
    // An unchanged value skips the repaint, so frequent calls with the same percent cost nothing.
    if (v == progress1->value()) return;
    progress1->setValue(v);
    progress1->repaint();
}

void TfrmMain::IDLE() {
    // Under the 40 ms rule "Idle" may wait for the next event round, while the bar resets to 0 at
    // once.
    status("Idle");
    progress(0);
}

void TfrmMain::ADDLOG(const std::string& line) { untmain::ADDLOG(line); }

// ---------------------------------------------------------------- window events

bool TfrmMain::event(QEvent* e) {
    // Every activation reaches FormActivate; after the first start it returns at once.
    if (e->type() == QEvent::WindowActivate) FormActivate();
    return QMainWindow::event(e);
}

void TfrmMain::FormActivate() {
    // The flag is cleared inside the step, so an activation during INIT or BATCH returns early; if
    // step refuses because another step runs, the flag stays set and a later activation tries
    // again.
    if (!state_.FIRSTSTART) return;
    step([this] {
        state_.FIRSTSTART = false;
        untmain::clearOldFiles();
        INIT();
        IDLE();
        tbcntrlSTEPSChange(this);
        // The relative name is looked up in the current working directory; BATCH runs inside this
        // same step.
        if (rtl::fileExists("autorun.txt")) BATCH();
    });
}

void TfrmMain::closeEvent(QCloseEvent* e) {
    if (busy_.active()) {  // the running step ends first; then the close is repeated
        closePending_ = true;
        e->ignore();
        return;
    }
    // closing_ lets FormClose run once, even if another close event follows.
    if (!closing_) {
        closing_ = true;
        handler([this] { FormClose(); });
    }
    e->accept();
}

void TfrmMain::FormClose() {
    // Work files go first, then the log is shut down, the about box closed and the application
    // told to quit.
    untmain::removeWorkFiles(chckbxPoints->isChecked());
    services_->showMessage("Logfile: QV.log");
    untmain::logShutdown();
    if (untAbout::FRMABOUT) untAbout::FRMABOUT->close();
    QCoreApplication::quit();
}

void TfrmMain::MenuItem2Click() {
    // Without an about box the menu item does nothing.
    if (untAbout::FRMABOUT) {
        untAbout::FRMABOUT->show();
        untAbout::FRMABOUT->raise();
    }
}

// ---------------------------------------------------------------- wizard frame

void TfrmMain::tbcntrlSTEPSChange(QObject*) {
    QGroupBox* boxes[] = {grpbx0_Import, grpbx1_Transform, grpbx2_Regression, grpbx3_Variogram, grpbx4_Kriging};
    for (QGroupBox* b : boxes) b->setVisible(false);
    const int i = tbcntrlSTEPS->currentIndex();
    // Tab i shows boxes[i], so the tab order must match this array; an index outside 0..4, such as
    // -1 with no tab, leaves every box hidden.
    if (i >= 0 && i < 5) boxes[i]->setVisible(true);
    for (QGroupBox* b : boxes) b->repaint();
    repaint();
}

void TfrmMain::switchToTab(int index) {
    {
        // Signals are blocked so the tab bar's currentChanged does not run the change handler; it
        // is called once directly below.
        QSignalBlocker block(tbcntrlSTEPS);
        tbcntrlSTEPS->setCurrentIndex(index);
    }
    tbcntrlSTEPSChange(this);
}

void TfrmMain::INIT() {
    untmain::INIT(state_);
    switchToTab(0);
    // After a reset only adding grids is open; BTTNASCDO and BTTNASCTESTCLICKDO open the next
    // buttons as their steps succeed.
    bttnAsc->setEnabled(true);
    bttnData->setEnabled(false);
    bttnAscTest->setEnabled(false);
    bttnImportPointData->setEnabled(false);
    bttnImportReady->setEnabled(false);
    // Lag counts are limited to 5..200 from here on.
    spndtNrLags->setMaximum(200);
    spndtNrLags->setMinimum(5);
    STRGRDAUXGRIDSUPDATE(state_.NOAUX);
}

// ---------------------------------------------------------------- grids

void TfrmMain::STRGRDAUXGRIDSUPDATE(int32_t count) {
    // Every slot up to MAXNOAUX is rewritten, and slots above count get the cells gridColumn
    // returns with its flag false, so a removed grid's column does not linger.
    for (int32_t slot = 1; slot <= untmain::MAXNOAUX; ++slot) {
        const untmain::GridColumn col = untmain::gridColumn(state_, slot, slot <= count);
        for (int r = 0; r < untmain::GRIDTABLEROWS; ++r) {
            const QString text = QString::fromStdString(col.cells[static_cast<size_t>(r)]);
            // Cell items are created on the first fill and reused afterwards.
            if (auto* it = strgrdAUXgrids->item(r, slot)) {
                it->setText(text);
            } else {
                it = new QTableWidgetItem(text);
                it->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
                strgrdAUXgrids->setItem(r, slot, it);
            }
        }
        strgrdAUXgrids->setColumnWidth(slot, col.width);
    }
    strgrdAUXgrids->repaint();
}

void TfrmMain::bttnAscClick() {
    step([this] {
        // An empty result from openFile adds no grid.
        if (auto name = services_->openFile(pndlgOpen.Filter, pndlgOpen.FilterIndex)) BTTNASCDO(*name);
    });
}

void TfrmMain::BTTNASCDO(const std::string& fileName) {
    untmain::addGrid(state_, fileName, *services_);
    STRGRDAUXGRIDSUPDATE(state_.NOAUX);
    // Testing needs at least one grid.
    if (state_.NOAUX >= 1) bttnAscTest->setEnabled(true);
}

void TfrmMain::bttnAscTestClick() {
    step([this] { BTTNASCTESTCLICKDO(); });
}

void TfrmMain::BTTNASCTESTCLICKDO() {
    // Matching extents close grid adding and open point-data import; otherwise more grids may be
    // added. The test button goes off either way until BTTNASCDO adds a grid.
    const bool same = untmain::testExtents(state_, *services_, *this);
    bttnAsc->setEnabled(!same);
    bttnData->setEnabled(same);
    bttnAscTest->setEnabled(false);
    bttnImportPointData->setEnabled(false);
    bttnImportReady->setEnabled(false);
}

// The menu opens at the mouse position for any clicked cell, title column included; its item acts
// on the current column.
void TfrmMain::strgrdAUXgridsClick() { pppmnGridEdit->popup(QCursor::pos()); }

void TfrmMain::MenuItem1Click() {
    step([this] { REMOVECOLUMN(); });
}

void TfrmMain::REMOVECOLUMN() {
    // The current column is the slot, by the table's layout; when removeGrid declines, table and
    // buttons stay as they were.
    if (!untmain::removeGrid(state_, strgrdAUXgrids->currentColumn(), *services_)) return;
    STRGRDAUXGRIDSUPDATE(state_.NOAUX);
    bttnAscTest->setEnabled(state_.NOAUX > 0);
}
