// The window as laid out: every caption whole and inside its widget, at the default size with the
// default font and with the font 25 % larger; the tab bar shows every tab whole.
#include "untmain.h"

#include <gtest/gtest.h>

#include "qtwidgets.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QComboBox>
#include <QCoreApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QStyle>
#include <QToolButton>

#include "testutil.h"

namespace {

// Problems of one widget: its caption cut, or the widget outside its parent.
std::vector<std::string> clipped(QWidget* top) {
    std::vector<std::string> out;
    const auto name = [](const QWidget* w) {
        QString n = w->objectName();
        if (n.isEmpty() && w->parentWidget()) n = w->parentWidget()->objectName() + "/" + w->metaObject()->className();
        return n.toStdString();
    };
    for (QWidget* w : top->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(top) || w->isWindow()) continue;
        if (QWidget* p = w->parentWidget(); p && !p->rect().contains(w->geometry()))
            out.push_back(name(w) + " lies outside its parent");
        const QFontMetrics fm(w->font());
        if (auto* l = qobject_cast<QLabel*>(w)) {
            if (l->text().isEmpty() || !l->pixmap().isNull()) continue;
            const QRect c = l->contentsRect();
            if (l->wordWrap()) {
                if (l->heightForWidth(c.width()) > c.height()) out.push_back(name(w) + " wraps below its height");
            } else if (fm.horizontalAdvance(l->text()) > c.width() || fm.height() > c.height()) {
                out.push_back(name(w) + " \"" + l->text().toStdString() + "\" cut: " + std::to_string(fm.horizontalAdvance(l->text())) +
                              " in " + std::to_string(c.width()));
            }
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            if (b->text().isEmpty()) continue;
            // a push button's hint has a least width of its own; what counts is its caption
            QSize need = b->sizeHint();
            if (qobject_cast<QPushButton*>(b))
                need.setWidth(fm.horizontalAdvance(b->text()) + b->style()->pixelMetric(QStyle::PM_ButtonMargin) +
                              2 * b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth));
            if (need.width() > b->width() || need.height() > b->height())
                out.push_back(name(w) + " \"" + b->text().toStdString() + "\" cut: needs " + std::to_string(need.width()) + "x" +
                              std::to_string(need.height()) + ", has " + std::to_string(b->width()) + "x" +
                              std::to_string(b->height()));
        } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
            if (fm.horizontalAdvance(g->title()) + 16 > g->width()) out.push_back(name(w) + " title cut");
        }
    }
    return out;
}

// The window's sizes are made for Arial's metrics. Where Arial itself is missing, fontconfig maps it
// to a metric twin if one is installed (scripts/deps.sh installs Liberation Sans); a wider stand-in
// such as DejaVu Sans makes the window grow.
bool arialMetrics(const QString& family) {
    return family == "Arial" || family == "Liberation Sans" || family == "Arimo";
}

class Layout : public ::testing::TestWithParam<int> {
protected:
    apptest::WorkDir wd;
    apptest::Recorder rec;
};

TEST_P(Layout, NothingClippedOnAnyTab) {
    const int pixels = GetParam();
    TfrmMain w(&rec);
    if (pixels != 11) {
        QFont f = w.font();
        f.setPixelSize(pixels);
        w.setFont(f);
    }
    w.show();
    w.FormActivate();
    QCoreApplication::processEvents();
    // Nothing may be clipped with any font; the default size holds only with Arial's metrics.
    const QString family = QFontInfo(w.font()).family();
    const bool designFont = arialMetrics(family);
    if (pixels == 11) {
        EXPECT_TRUE(designFont) << "\"Arial\" resolved to \"" << family.toStdString()
                                << "\", which is not metric-compatible with Arial: install the Debian package "
                                   "fonts-liberation2 (scripts/deps.sh does)";
        // the default font keeps the default size
        if (designFont) {
            EXPECT_EQ(w.size(), QSize(736, 556));
        }
    }

    // every tab whole, without scroll buttons
    QTabBar* tabs = w.tbcntrlSTEPS;
    for (int t = 0; t < tabs->count(); ++t) {
        SCOPED_TRACE(t);
        EXPECT_GE(tabs->tabRect(t).left(), 0);
        EXPECT_LE(tabs->tabRect(t).right(), tabs->width() - 1);
        EXPECT_GE(tabs->tabRect(t).width(), tabs->fontMetrics().horizontalAdvance(tabs->tabText(t)));
    }
    for (QToolButton* b : tabs->findChildren<QToolButton*>()) EXPECT_FALSE(b->isVisible());

    // the controls that the steps show later, shown now
    for (QWidget* later : std::initializer_list<QWidget*>{w.Label10, w.Label11, w.Label12, w.Label13, w.cmbbxReclassifiedCat,
                                                          w.bttnCombine, w.lstbxReclassify, w.bttnIndicatormaps})
        later->setVisible(true);
    w.chckbxShowPARfile->setChecked(true);
    w.chckbxShowLOGfile->setChecked(true);
    w.lblCriterium->setText("200*9999999.00=1999999872.00; should be <=1999999872.00");
    w.lblMap->setText("Map of Clay");
    w.Label27->setText("Map of residuals");
    w.Label30->setText("Kalvenor map of Clay");

    const QString shots = qEnvironmentVariable("KALVENOR_SHOTS");
    for (int t = 0; t < 5; ++t) {
        SCOPED_TRACE("tab " + std::to_string(t) + ", font " + std::to_string(pixels) + " px");
        w.switchToTab(t);
        QCoreApplication::processEvents();
        for (const std::string& p : clipped(&w)) ADD_FAILURE() << p;
        if (t == 4) {
            // the captions of every variogram type
            for (int type : {1, 2, 0}) {
                w.cmbbxVariogramType->setCurrentIndex(type);
                QCoreApplication::processEvents();
                for (const std::string& p : clipped(&w)) ADD_FAILURE() << "type " << type << ": " << p;
            }
        }
        if (pixels == 11 && designFont) {
            EXPECT_EQ(w.size(), QSize(736, 556));  // later captions fit as well
        }
        if (!shots.isEmpty())
            w.grab().save(QDir(shots).filePath(QString("tab%1-%2px.png").arg(t).arg(pixels)));
    }
}

INSTANTIATE_TEST_SUITE_P(Fonts, Layout, ::testing::Values(11, 14));

// A larger window gives the memos and the tables the room; pictures keep their sizes.
TEST(LayoutGrowth, MemosTakeTheRoomPicturesKeepTheirSize) {
    apptest::WorkDir wd;
    apptest::Recorder rec;
    TfrmMain w(&rec);
    w.show();
    w.FormActivate();
    QWidget* growing[] = {w.mmData, w.mmBestFit, w.mmBK3Dpar, w.lstbxReclassify};
    QWidget* fixed[] = {w.imgBestFit, w.imgMAP, w.imgVariogram, w.imgLegend, w.imgMapRes, w.imgMapQV, w.imgPointDist};
    w.chckbxShowPARfile->setChecked(true);
    w.lstbxReclassify->setVisible(true);
    std::vector<QSize> small, fixedSmall;
    for (int t = 0; t < 5; ++t) w.switchToTab(t);
    QCoreApplication::processEvents();
    for (QWidget* g : growing) small.push_back(g->size());
    for (QWidget* f : fixed) fixedSmall.push_back(f->size());
    w.resize(1200, 900);
    QCoreApplication::processEvents();
    for (int t = 0; t < 5; ++t) {
        w.switchToTab(t);
        QCoreApplication::processEvents();
    }
    for (size_t i = 0; i < std::size(growing); ++i) {
        SCOPED_TRACE(growing[i]->objectName().toStdString());
        EXPECT_GT(growing[i]->width(), small[i].width());
        EXPECT_GT(growing[i]->height(), small[i].height());
    }
    for (size_t i = 0; i < std::size(fixed); ++i) EXPECT_EQ(fixed[i]->size(), fixedSmall[i]) << fixed[i]->objectName().toStdString();
    // the variogram picture stands in the middle of the room beside the controls
    const QRect box = w.grpbx3_Variogram->contentsRect();
    const int right = w.imgVariogram->geometry().right();
    EXPECT_GT(box.right() - right, 100);
}

}  // namespace

namespace {

// The memos of the fixed-layout files use a fixed-pitch font of the window's size, so that their
// columns line up.
TEST(LayoutMemos, FixedPitchFont) {
    apptest::Recorder rec;
    TfrmMain w(&rec);
    for (QPlainTextEdit* m : {w.mmBestFit, w.mmBK3Dpar, w.mmBK3Dlog}) {
        SCOPED_TRACE(m->objectName().toStdString());
        const QFontInfo info(m->font());
        EXPECT_TRUE(info.fixedPitch()) << info.family().toStdString();
        EXPECT_EQ(info.pixelSize(), QFontInfo(w.font()).pixelSize());
        const QFontMetrics fm(m->font());
        EXPECT_EQ(fm.horizontalAdvance("iiiiiiiiii"), fm.horizontalAdvance("WWWWWWWWWW"));
    }
}

}  // namespace
