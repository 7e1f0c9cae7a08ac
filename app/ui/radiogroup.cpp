/*
 * Builds a titled box of radio buttons in a grid. Each button's id in the button group equals its
 * item index, so callers read, set and hear about plain indices.
 */
#include "radiogroup.h"

#include <QGridLayout>
#include <QRadioButton>

TRadioGroup::TRadioGroup(const QString& title, const QStringList& items, int columns, QWidget* parent)
    : QGroupBox(title, parent), group_(new QButtonGroup(this)) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 2, 6, 2);
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i], this);
        group_->addButton(b, i);
        // Filled row by row: with 2 columns, item 3 goes to row 1, column 1.
        grid->addWidget(b, i / columns, i % columns);
    }
    connect(group_, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        // A switch toggles two buttons. Only the one turning on emits, so each change emits once.
        if (on) emit itemIndexChanged(id);
    });
}

// -1 while no button is checked.
int TRadioGroup::itemIndex() const { return group_->checkedId(); }

void TRadioGroup::setItemIndex(int index) {
    if (auto* b = group_->button(index)) b->setChecked(true);
}

QString TRadioGroup::itemText(int index) const {
    auto* b = group_->button(index);
    return b ? b->text() : QString();
}
