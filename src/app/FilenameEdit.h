#pragma once
// TFilenameEdit: an edit box for a file name with a browse button at its
// right end. The button, or Alt+Down while the box has the focus, opens the
// open-file dialog "Список"; OK puts the chosen file's full name in the box,
// as it is (a name with blanks gets no quotes), Cancel leaves the box as it
// was, and either way the box takes the focus. The user may also type or
// paste a name. Files dropped on the box are not taken.

#include <QLineEdit>
#include <QString>

#include <functional>

class QFileDialog;
class QToolButton;

class TFilenameEdit : public QLineEdit {
    Q_OBJECT
public:
    // Width of the browse button in pixels.
    static constexpr int ButtonWidth = 21;

    explicit TFilenameEdit(QWidget* Parent = nullptr);

    QToolButton* Button() const noexcept { return FButton; }

    // Opens the dialog, as a click on the button does.
    void DoClick();

    // The dialog's one filter, in the form Qt reads: the text the user sees,
    // "Все файлы (*.*)", then the pattern in parentheses. The pattern is "*"
    // rather than "*.*", which here would hide every name without a full stop.
    static QString DialogFilter();

    // How the configured dialog is run; returns QDialog::Accepted or
    // QDialog::Rejected. The default runs it modally. Tests install a runner
    // that reads the dialog's settings, selects a file through the dialog's
    // own API and answers at once; an empty runner restores the default.
    using TDialogRunner = std::function<int(QFileDialog& Dialog)>;
    static void SetDialogRunner(TDialogRunner Runner);

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;

private:
    // Sets the dialog's start folder and name from the box, or from the file
    // last chosen through it when the box holds no usable name.
    void PrepareDialog(QFileDialog& Dialog) const;

    QToolButton* FButton = nullptr;
    QString FLastChosen;
};
