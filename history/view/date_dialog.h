#pragma once

#include <cstdint>
#include <string>

#include <QDialog>

QT_BEGIN_NAMESPACE
class QDateTimeEdit;
QT_END_NAMESPACE

namespace history::view {

// «Дата отчета»: when a report was taken, in the local time of this machine, for a report
// whose date came wrong from its file.
class DateDialog : public QDialog {
    Q_OBJECT
public:
    DateDialog(const std::string& fileName, int64_t takenAt, QWidget* parent = nullptr);

    QDateTimeEdit* Edit() const { return edit_; }
    // Seconds since 1970 (UTC).
    int64_t Taken() const;

private:
    QDateTimeEdit* edit_;
};

} // namespace history::view
