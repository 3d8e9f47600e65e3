/*
 * Gives each crypt phase its caption, turns byte counts into thousandths for the bar, and builds
 * the modal progress dialog that the window drives. SetProgress updates the label and the bar. The
 * button, Esc and the close button only disable the button and emit CancelRequested, so the
 * listener must stop the operation and hide the dialog itself.
 */
#include "app/ProgressDialog.h"

#include "app/ApplicationTitle.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

QString PhaseText(TCryptPhase Phase)
{
    switch (Phase) {
    case TCryptPhase::Compressing:
        return QStringLiteral("Сжатие");
    case TCryptPhase::Encrypting:
        return QStringLiteral("Шифрование");
    case TCryptPhase::Decrypting:
        return QStringLiteral("Расшифровка");
    case TCryptPhase::Expanding:
        return QStringLiteral("Распаковка");
    case TCryptPhase::Wiping:
        return QStringLiteral("Затирание");
    }
    // Reached only for a value outside the enumeration; the label then goes blank.
    return QString();
}

int Permille(std::uint64_t Done, std::uint64_t Total)
{
    if (Total == 0)
        return 0;
    if (Done >= Total)
        return 1000;
    // Done < Total here, so the quotient is below 1000; the product is
    // formed in 128 bits, so no count can overflow it.
    __extension__ typedef unsigned __int128 TWide;
    // For example, Done 3 of Total 7 gives 3000 / 7, which truncates to 428.
    return static_cast<int>(static_cast<TWide>(Done) * 1000 / Total);
}

TProgressDialog::TProgressDialog(QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint)
{
    setWindowTitle(ApplicationTitle());
    setWindowModality(Qt::ApplicationModal);
    FPhase = new QLabel(this);
    FBar = new QProgressBar(this);
    // The range matches Permille's 0 to 1000, so its result goes straight into setValue.
    FBar->setRange(0, 1000);
    FBar->setValue(0);
    FBar->setTextVisible(false);
    FBar->setMinimumWidth(240);
    FCancel = new QPushButton(QStringLiteral("Отмена"), this);
    FCancel->setAutoDefault(false);
    connect(FCancel, &QPushButton::clicked, this, &TProgressDialog::reject);

    auto* Column = new QVBoxLayout(this);
    Column->setSizeConstraint(QLayout::SetFixedSize);
    Column->addWidget(FPhase);
    Column->addWidget(FBar);
    Column->addWidget(FCancel, 0, Qt::AlignHCenter);
}

void TProgressDialog::SetProgress(TCryptPhase Phase, int PermilleDone)
{
    const QString Text = PhaseText(Phase);
    // A repeated phase leaves the label untouched.
    if (FPhase->text() != Text)
        FPhase->setText(Text);
    FBar->setValue(PermilleDone);
}

void TProgressDialog::reject()
{
    // The operation ends by itself once it sees the request; the window
    // closes the dialog then.
    FCancel->setEnabled(false);
    emit CancelRequested();
}

void TProgressDialog::closeEvent(QCloseEvent* Event)
{
    // Ignoring the event keeps the dialog open; the close becomes a cancel request, just like the
    // button.
    Event->ignore();
    reject();
}
