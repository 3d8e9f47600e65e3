#include "app/FilenameEdit.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>

#include <limits>

namespace {

TFilenameEdit::TDialogRunner& Runner()
{
    static TFilenameEdit::TDialogRunner Installed;
    return Installed;
}

// The button's picture: a small open folder, drawn here so that it needs no
// file and looks the same everywhere.
QPixmap BrowsePicture()
{
    QPixmap Picture(12, 10);
    Picture.fill(Qt::transparent);
    QPainter Painter(&Picture);
    const QColor Outline(96, 72, 8);
    // Back of the folder with its tab.
    Painter.setPen(Outline);
    Painter.setBrush(QColor(232, 196, 72));
    Painter.drawPolygon(QPolygon({QPoint(0, 1), QPoint(4, 1), QPoint(5, 2), QPoint(10, 2), QPoint(10, 9), QPoint(0, 9)}));
    // Front flap, opened towards the viewer.
    Painter.setBrush(QColor(252, 228, 128));
    Painter.drawPolygon(QPolygon({QPoint(0, 9), QPoint(2, 4), QPoint(11, 4), QPoint(10, 9)}));
    return Picture;
}

// A name the dialog can start from: not empty and free of the characters that
// no file name of the dialog may hold.
bool IsUsableName(const QString& Name)
{
    if (Name.isEmpty())
        return false;
    for (const QChar C : Name)
        if (C == QLatin1Char('<') || C == QLatin1Char('>') || C == QLatin1Char('"') || C == QLatin1Char('[') ||
            C == QLatin1Char(']') || C == QLatin1Char('|'))
            return false;
    return true;
}

bool CarriesFiles(const QMimeData* Data)
{
    return Data && Data->hasUrls();
}

} // namespace

TFilenameEdit::TFilenameEdit(QWidget* Parent) : QLineEdit(Parent)
{
    // No input mask and no length limit of the box's own: its text is what
    // the user sees.
    setMaxLength(std::numeric_limits<int>::max());

    FButton = new QToolButton(this);
    FButton->setObjectName(QStringLiteral("BrowseButton"));
    FButton->setIcon(QIcon(BrowsePicture()));
    FButton->setIconSize(QSize(12, 10));
    FButton->setCursor(Qt::ArrowCursor);
    // The button is reached by mouse or Alt+Down; Tab goes on to the next
    // control of the window.
    FButton->setFocusPolicy(Qt::NoFocus);
    connect(FButton, &QToolButton::clicked, this, &TFilenameEdit::DoClick);
    setTextMargins(0, 0, ButtonWidth, 0);
}

QString TFilenameEdit::DialogFilter()
{
    // Qt takes the last parenthesised group as the pattern and, with
    // HideNameFilterDetails, shows everything before it; so the user sees
    // exactly "Все файлы (*.*)" while the dialog lists every file.
    return QStringLiteral("Все файлы (*.*) (*)");
}

void TFilenameEdit::SetDialogRunner(TDialogRunner Installed)
{
    Runner() = std::move(Installed);
}

void TFilenameEdit::PrepareDialog(QFileDialog& Dialog) const
{
    const QString Name = text();
    if (IsUsableName(Name)) {
        const qsizetype Slash = Name.lastIndexOf(QLatin1Char('/'));
        const QString Folder = Name.left(Slash + 1);
        const QString File = Name.mid(Slash + 1);
        if (!Folder.isEmpty() && QDir(Folder).exists())
            Dialog.setDirectory(QDir(Folder).absolutePath());
        if (!File.isEmpty())
            Dialog.selectFile(File);
    } else if (!FLastChosen.isEmpty()) {
        const QFileInfo Last(FLastChosen);
        Dialog.setDirectory(Last.absolutePath());
        Dialog.selectFile(Last.fileName());
    }
}

void TFilenameEdit::DoClick()
{
    QFileDialog Dialog(this, QStringLiteral("Список"));
    // Qt's own dialog: it shows the title and the filter text as given and
    // behaves the same on every desktop.
    Dialog.setOption(QFileDialog::DontUseNativeDialog);
    Dialog.setOption(QFileDialog::HideNameFilterDetails);
    Dialog.setAcceptMode(QFileDialog::AcceptOpen);
    Dialog.setFileMode(QFileDialog::AnyFile);
    Dialog.setNameFilter(DialogFilter());
    PrepareDialog(Dialog);

    const int Result = Runner() ? Runner()(Dialog) : Dialog.exec();
    if (Result == QDialog::Accepted) {
        const QStringList Chosen = Dialog.selectedFiles();
        if (!Chosen.isEmpty() && !Chosen.first().isEmpty()) {
            const QString FullName = QFileInfo(Chosen.first()).absoluteFilePath();
            setText(FullName);
            FLastChosen = FullName;
        }
    }
    setFocus(Qt::OtherFocusReason);
}

void TFilenameEdit::keyPressEvent(QKeyEvent* Event)
{
    if (Event->key() == Qt::Key_Down && (Event->modifiers() & ~Qt::KeypadModifier) == Qt::AltModifier) {
        DoClick();
        Event->accept();
        return;
    }
    QLineEdit::keyPressEvent(Event);
}

void TFilenameEdit::resizeEvent(QResizeEvent* Event)
{
    QLineEdit::resizeEvent(Event);
    FButton->setGeometry(width() - ButtonWidth, 0, ButtonWidth, height());
}

void TFilenameEdit::dragEnterEvent(QDragEnterEvent* Event)
{
    if (CarriesFiles(Event->mimeData())) {
        Event->ignore();
        return;
    }
    QLineEdit::dragEnterEvent(Event);
}

void TFilenameEdit::dragMoveEvent(QDragMoveEvent* Event)
{
    if (CarriesFiles(Event->mimeData())) {
        Event->ignore();
        return;
    }
    QLineEdit::dragMoveEvent(Event);
}

void TFilenameEdit::dropEvent(QDropEvent* Event)
{
    if (CarriesFiles(Event->mimeData())) {
        Event->ignore();
        return;
    }
    QLineEdit::dropEvent(Event);
}
