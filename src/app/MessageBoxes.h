#pragma once
// The two boxes that the window shows. The message box carries a command's
// message: no icon, one "OK" that Enter and Esc also press. The error box
// carries the message of an exception that ended a command: the stop icon and
// one "OK". Both have the application's title as caption, stand centred on the
// screen and wrap a long text at half the screen's width. Both are modal: the
// call returns when the user has closed the box.

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QPushButton;

enum class TBoxKind { Message, Error };

// A text laid out in lines no wider than a given width. Unlike a word-wrapped
// label it also breaks a word that is wider than a line (a long file name),
// so no part of the text is ever cut off.
class TBoxText : public QWidget {
public:
    TBoxText(const QString& Text, int WrapWidth, QWidget* Parent = nullptr);
    const QString& Text() const noexcept { return FText; }
    int WrapWidth() const noexcept { return FWrapWidth; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    QString FText;
    int FWrapWidth;
};

class TMessageDialog : public QDialog {
    Q_OBJECT
public:
    TMessageDialog(TBoxKind Kind, const QString& Text, QWidget* Parent = nullptr);
    TBoxKind Kind() const noexcept { return FKind; }
    QString Text() const { return FText->Text(); }
    TBoxText* TextWidget() const noexcept { return FText; }
    // The stop icon of the error box; null for the message box.
    QLabel* IconLabel() const noexcept { return FIcon; }
    QPushButton* OkButton() const noexcept { return FOk; }
    // Puts the box in the middle of the screen it will appear on.
    void CentreOnScreen();

protected:
    void showEvent(QShowEvent* Event) override;

private:
    TBoxKind FKind;
    TBoxText* FText = nullptr;
    QLabel* FIcon = nullptr;
    QPushButton* FOk = nullptr;
};

// The text that the error box shows for an exception's message: a full stop
// is appended when the message is not empty and its last character's code in
// the Windows-1251 code page is above that of the full stop (0x2E). So
// "File not found" gains one, while a message ending in ".", " ", "-", ",",
// ")" or another character of code 0x2E or below stays as it is.
QString ErrorBoxText(const QString& Message);

// Shows the message box with Text and waits until it is closed.
void ShowMessage(const QString& Text);
// Shows the error box for an exception's message (ErrorBoxText applied) and
// waits until it is closed.
void ShowErrorBox(const QString& Message);

// How a box, fully built and centred, is shown. The default runs it modally
// and returns when the user closes it. Tests install a runner that reads the
// box and returns at once, so no modal loop waits for a user; an empty
// runner restores the default.
using TBoxRunner = std::function<void(TMessageDialog& Box)>;
void SetBoxRunner(TBoxRunner Runner);
