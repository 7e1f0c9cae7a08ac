#pragma once
// The main window: five steps on tabs, the status line, the menus, and the handlers of every step.
#include <QAbstractListModel>
#include <QElapsedTimer>
#include <QMainWindow>
#include <functional>
#include <memory>
#include <string>

#include "core/gridimport.h"
#include "core/indicator.h"
#include "core/pointimport.h"
#include "core/selection.h"
#include "core/regrun.h"
#include "core/services.h"
#include "core/workflow.h"

class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTabBar;
class QTableWidget;
class TRadioGroup;
class TfrmAbout;
namespace untmain {
class FolderLock;
class KrigRun;
}

using TImage = QLabel;  // pictures are drawn on a QImage and shown here

// The open dialog's settings that outlive one use.
struct TOpenDialog {
    std::string Filter;
    int FilterIndex = 1;  // 1-based
};

// The combination codes of step 3a for a number of maps, each made when it is shown: a million
// codes need no million items.
class CombinationList : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    void setMaps(int32_t maps);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    int32_t maps_ = 0;
};

// The rows of the passing models of step 3a, each made as it is shown.
class SelectionList : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    void setRows(untmain::SelectionRows rows);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    untmain::SelectionRows rows_;
};

class TfrmMain : public QMainWindow, public ui::Status {
    Q_OBJECT
public:
    // dialogs: answers messages and file choices; nullptr uses Qt's dialogs.
    explicit TfrmMain(ui::Services* dialogs = nullptr, QWidget* parent = nullptr);
    ~TfrmMain() override;

    untmain::State& state() { return state_; }
    ui::Services& services() { return *services_; }
    bool stepRunning() const { return busy_.active(); }
    TfrmAbout& frmAbout() { return *frmAbout_; }  // the about box, hidden until the menu shows it
    // A close request waits for the running step; a kriging run takes it as a stop request.
    bool closeRequested() const { return closePending_; }
    // Another copy of the program holds the working folder: this one has stopped at its first start.
    bool folderInUse() const { return folderInUse_; }
    // The folder's lock, taken before the window was made; else the first start takes it.
    void holdFolder(std::unique_ptr<untmain::FolderLock> lock);
    // Threads of the steps that share out their work (semivariogram, regression fits, kriging):
    // 0 (the default) one per core. The results do not depend on it.
    int threads() const { return threads_; }
    void setThreads(int n) { threads_ = n; }
    // The disk that the regression reports of one press may take.
    void setReportBudget(const untmain::ReportBudget& b) { reportBudget_ = b; }

    // ui::Status: the label and the bar, repainted.
    void status(const std::string& text) override;
    void progress(int percent) override;
    void idle() override { IDLE(); }

    // Frame.
    QTabBar* tbcntrlSTEPS;
    QGroupBox *grpbx0_Import, *grpbx1_Transform, *grpbx2_Regression, *grpbx3_Variogram, *grpbx4_Kriging;
    QLabel* lblProgress;
    QProgressBar* progress1;
    QAction* MenuItem2;
    QMenu* pppmnGridEdit;
    QAction* MenuItem1;
    QMenu* ppmn4mmBK3Dpar;
    QAction* MenuItem3;
    TOpenDialog pndlgOpen;

    // Step 1.
    QPushButton* bttnAsc;
    QTableWidget* strgrdAUXgrids = nullptr;
    QPushButton* bttnAscTest;
    QPushButton* bttnData;
    QPlainTextEdit* mmData;
    QTableWidget* strgrdPointData;
    QLineEdit *edtSEP, *edtHeader, *edtX, *edtY, *edtZ;
    QPushButton* bttnImportPointData;
    QPushButton* bttnImportReady;
    QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *Label7;

    // Step 2.
    QGroupBox *GroupBox1, *GroupBox2, *GroupBox3;
    QComboBox* cmbbxMaps;
    QPushButton* bttnMapSelected;
    QPlainTextEdit* mmReclassifiedCat;
    QListWidget* lstbxCategories;
    QComboBox* cmbbxReclassifiedCat;
    QPushButton* bttnCombine;
    QListWidget* lstbxReclassify;
    QPushButton* bttnIndicatormaps;
    QPushButton* bttnPCA;
    TImage *imgPointDist, *imgLogitPointDist;
    QCheckBox* chckbxLogit;
    QPushButton* bttnDataReady;
    QLabel *Label8, *Label9, *Label10, *Label11, *Label12, *Label13, *Label14, *Label15, *Label16, *Label17;

    // Step 3.
    QPushButton* bttnRegressions;
    QCheckBox* chckbxManualRegressionModelSelection;
    QLineEdit* edtCpcrit;
    QPlainTextEdit* mmBestFit;
    TImage* imgBestFit;
    QPushButton* bttnRegressionMap;
    TImage* imgMAP;
    QPushButton* bttnProceedVariogramAnalysis;
    QListView* lstbxSORTEDCSV;
    CombinationList* combinations_;  // the model of lstbxSORTEDCSV
    QListView* lstbxSelectie;
    SelectionList* selection_;  // the model of lstbxSelectie
    QLabel *Label18, *Label19, *Label20, *lblMap;

    // Step 4.
    QSpinBox* spndtNrLags;
    QDoubleSpinBox* fltspndtLagSize;
    QLabel* lblCriterium;
    QCheckBox* chckbxPoints;
    QPushButton* bttnExperimentalSemivariogram;
    TRadioGroup *rdgrpVariogramType, *rdgrpWeighting, *rdgrpConstant;
    QPushButton* bttnFIT;
    TImage *imgVariogram, *imgLegend;
    QPushButton* bttnGotoKriging;
    QLabel *Label21, *Label22, *Label23;

    // Step 5.
    QComboBox* cmbbxVariogramType;
    QLabel* lblVariogramFormula;
    QLineEdit *edtYMIN, *edtA, *edtR;
    QPushButton* bttnBK3Dprep;
    QCheckBox* chckbxShowPARfile;
    QPlainTextEdit* mmBK3Dpar;
    QPushButton* bttnKriging;
    QCheckBox* chckbxShowLOGfile;
    QPlainTextEdit* mmBK3Dlog;
    TImage *imgMapRes, *imgMapQV;
    QLabel *Label24, *lblYMIN, *lblA, *lblR, *lblShowParFile, *lblShowLOGfile;
    QLabel *Label27, *Label28, *Label29, *Label30, *Label31;

    // Window events.
    void FormActivate();
    void FormClose();

    // Frame and step 1 (grids).
    void tbcntrlSTEPSChange(QObject* sender);
    void MenuItem2Click();
    void bttnAscClick();
    void BTTNASCDO(const std::string& fileName, untmain::CheckShare share = {});
    void bttnAscTestClick();
    void BTTNASCTESTCLICKDO();
    void strgrdAUXgridsClick();
    void MenuItem1Click();
    void REMOVECOLUMN(int32_t slot, bool tell);  // tell: the message names the grid removed
    void STRGRDAUXGRIDSUPDATE(int32_t count);

    // Reset, status, log.
    void INIT();
    void IDLE();
    void ADDLOG(const std::string& line);
    void switchToTab(int index);  // sets the tab index, then the change handler with the window as sender

    // Point data.
    void bttnDataClick();
    void BTTNDATADO(const std::string& fileName);
    void bttnImportPointDataClick();
    void BTTNIMPORTPOINTDATACLICKDO();
    void bttnImportReadyClick();
    void BTTNIMPORTREADYCLICKDO();
    void chckbxLogitChange();

    // Categories and indicator grids.
    void bttnMapSelectedClick();
    void mmReclassifiedCatChange();
    void bttnCombineClick();
    void bttnIndicatormapsClick();
    void bttnDataReadyClick();
    void BTTNDATAREADYCLICKDO();

    // Batch run.
    void BATCH();

    // Regression.
    void bttnRegressionsClick();
    void BTTNREGRESSIONSCLICKDO();
    void edtCpcritChange();
    void bttnRegressionMapClick();
    void BTTNREGRESSIONMAPCLICKDO();
    void bttnProceedVariogramAnalysisClick();
    void BTTNPROCEEDVARIOGRAMANALYSISCLICKDO();

    // Variogram.
    void spndtNrLagsChange();
    void fltspndtLagSizeChange();
    void SPNDTNRLAGSCHANGEDO();
    void bttnExperimentalSemivariogramClick();
    void BTTNEXPERIMENTALSEMIVARIOGRAMDO();
    void bttnFITClick();
    void BTTNFITDO();
    void bttnGotoKrigingClick();
    void GOTOKRIGINGDO(QObject* sender);
    void DRAWVARIOGRAM(const std::string& FN, float MAXLAG);
    void DRAWFITTEDVARIOGRAM(float MAXLAG);

    // Kriging.
    void cmbbxVariogramTypeChange();
    void bttnBK3DprepClick();
    void BK3DPREPDO();
    void chckbxShowPARfileChange();
    void MenuItem3Click();
    void bttnKrigingClick();
    void chckbxShowLOGfileChange();
    void CREATEBK3DFILE(const std::string& FN);
    // The engine's node hand-over: column from the west, row from the south.
    void VULIMGMAPRES(int32_t COL, int32_t ROW, float PRED, float VAREST, float MIS);

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    // A step handler: refused while another step runs; exceptions become messages.
    void step(const std::function<void()>& fn);
    // Any other handler: exceptions become messages.
    void handler(const std::function<void()>& fn);
    void buildFrame();
    void buildImport();
    void buildTransform();
    void buildRegression();
    void buildVariogram();
    void buildKriging();
    void fitGridTable();
    void fitToFont();  // the sizes that follow the font
    void connectHandlers();

    untmain::State state_;
    std::unique_ptr<ui::Services> ownServices_;
    ui::Services* services_;
    ui::Busy busy_;
    untmain::PointTable pointTable_;  // the last split of the point file
    int32_t categorySlot_ = 0;        // the map that "b. Find occuring categories" read
    std::string categoryGrid_;
    void fillMapsCombo();
    bool closePending_ = false;
    QElapsedTimer statusPainted_;  // since the status line was last painted at once
    QElapsedTimer progressPainted_;  // since the bar was last painted at once
    bool closing_ = false;
    untmain::KrigRun* krigRun_ = nullptr;  // the kriging run under way, for the node hand-over
    int threads_ = 0;
    untmain::ReportBudget reportBudget_;
    // While the batch runs, a step's note goes to the log only; the batch shows it once it ends.
    bool batchRunning_ = false;
    std::string batchNote_;
    void runBatch();
    std::string batchStatus() const;  // the status between the batch's steps
    // A note for the user: logged at once; shown now, or once the batch has ended.
    void note(const std::string& text);
    std::unique_ptr<TfrmAbout> frmAbout_;
    std::unique_ptr<untmain::FolderLock> folderLock_;  // held from the first start on
    bool folderInUse_ = false;
};

// The program in the working folder: the folder is locked before any window is made. A copy that
// cannot lock it shows only why (through dialogs; nullptr: Qt's message box) and gives 1; else the
// main window runs until it is closed.
int runProgram(ui::Services* dialogs = nullptr);
