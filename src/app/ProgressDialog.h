#pragma once
// The progress dialog of a running operation: the phase, a bar, and the
// button "Отмена". Cancelling (the button, Esc or the close button) only asks
// the operation to stop; the dialog stays until the operation has ended, so
// the window never takes input while a file is half processed.

#include "cipher/CryptLib.h"

#include <QDialog>
#include <QString>

#include <cstdint>

class QLabel;
class QProgressBar;
class QPushButton;

// What the dialog shows for a phase of an operation.
QString PhaseText(TCryptPhase Phase);

// Done out of Total in thousandths, 0 to 1000. Works on 64-bit counts, so a
// file of any size gives a correct bar; 0 when Total is 0.
int Permille(std::uint64_t Done, std::uint64_t Total);

class TProgressDialog : public QDialog {
    Q_OBJECT
public:
    explicit TProgressDialog(QWidget* Parent = nullptr);

    void SetProgress(TCryptPhase Phase, int PermilleDone);

    QLabel* PhaseLabel() const noexcept { return FPhase; }
    QProgressBar* Bar() const noexcept { return FBar; }
    QPushButton* CancelButton() const noexcept { return FCancel; }

    // Esc and the close button ask for cancel, as the button does.
    void reject() override;

signals:
    void CancelRequested();

protected:
    void closeEvent(QCloseEvent* Event) override;

private:
    QLabel* FPhase = nullptr;
    QProgressBar* FBar = nullptr;
    QPushButton* FCancel = nullptr;
};
