#pragma once
// A titled group of radio buttons in columns, addressed by item index.
#include <QButtonGroup>
#include <QGroupBox>
#include <QStringList>

class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    TRadioGroup(const QString& title, const QStringList& items, int columns, QWidget* parent = nullptr);
    int itemIndex() const;
    void setItemIndex(int index);
    int count() const { return static_cast<int>(group_->buttons().size()); }
    QString itemText(int index) const;

signals:
    void itemIndexChanged(int index);

private:
    QButtonGroup* group_;
};
