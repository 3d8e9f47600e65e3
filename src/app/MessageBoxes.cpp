#include "app/MessageBoxes.h"

#include "app/ApplicationTitle.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

TBoxRunner& Runner()
{
    static TBoxRunner Installed;
    return Installed;
}

QScreen* BoxScreen()
{
    // The screen of the window the user works in; the primary one otherwise.
    if (const QWidget* Active = QApplication::activeWindow())
        if (QScreen* Screen = Active->screen())
            return Screen;
    return QGuiApplication::primaryScreen();
}

// Lays Text out in Layout in lines of at most WrapWidth pixels and returns the
// size that the lines take.
QSize LayOutText(QTextLayout& Layout, const QString& Text, const QFont& Font, int WrapWidth)
{
    QString Lines = Text;
    Lines.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextOption Option;
    Option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    Layout.setText(Lines);
    Layout.setFont(Font);
    Layout.setTextOption(Option);
    Layout.beginLayout();
    qreal Height = 0;
    qreal Width = 0;
    for (;;) {
        QTextLine Line = Layout.createLine();
        if (!Line.isValid())
            break;
        Line.setLineWidth(WrapWidth);
        Line.setPosition(QPointF(0, Height));
        Height += Line.height();
        Width = std::max(Width, Line.naturalTextWidth());
    }
    Layout.endLayout();
    return QSize(static_cast<int>(std::ceil(Width)), static_cast<int>(std::ceil(Height)));
}

} // namespace

TBoxText::TBoxText(const QString& Text, int WrapWidth, QWidget* Parent)
    : QWidget(Parent), FText(Text), FWrapWidth(std::max(WrapWidth, 1))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize TBoxText::sizeHint() const
{
    QTextLayout Layout;
    return LayOutText(Layout, FText, font(), FWrapWidth);
}

void TBoxText::paintEvent(QPaintEvent*)
{
    QTextLayout Layout;
    LayOutText(Layout, FText, font(), FWrapWidth);
    QPainter Painter(this);
    Painter.setPen(palette().color(QPalette::WindowText));
    Layout.draw(&Painter, QPointF(0, 0));
}

TMessageDialog::TMessageDialog(TBoxKind Kind, const QString& Text, QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      FKind(Kind)
{
    setWindowTitle(ApplicationTitle());
    const QScreen* Screen = BoxScreen();
    const int WrapWidth = Screen ? Screen->geometry().width() / 2 : 400;

    auto* Row = new QHBoxLayout;
    Row->setSpacing(16);
    if (Kind == TBoxKind::Error) {
        FIcon = new QLabel(this);
        const int Extent = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        FIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this).pixmap(Extent, Extent));
        FIcon->setAlignment(Qt::AlignTop);
        Row->addWidget(FIcon, 0, Qt::AlignTop);
    }
    FText = new TBoxText(Text, WrapWidth, this);
    Row->addWidget(FText, 0, Qt::AlignVCenter);

    FOk = new QPushButton(QStringLiteral("OK"), this);
    // Enter presses the default button; Esc rejects the dialog, which closes
    // it just as OK does: the box has no other answer.
    FOk->setDefault(true);
    FOk->setAutoDefault(true);
    connect(FOk, &QPushButton::clicked, this, &QDialog::accept);

    auto* Column = new QVBoxLayout(this);
    Column->setSizeConstraint(QLayout::SetFixedSize);
    Column->addLayout(Row);
    Column->addSpacing(8);
    Column->addWidget(FOk, 0, Qt::AlignHCenter);
    FOk->setFocus();
}

void TMessageDialog::CentreOnScreen()
{
    // The style's polish can change the box's size; measure after it.
    ensurePolished();
    if (layout())
        layout()->activate();
    adjustSize();
    if (const QScreen* Screen = BoxScreen()) {
        QRect Frame = frameGeometry();
        Frame.moveCenter(Screen->geometry().center());
        move(Frame.topLeft());
    }
}

QString ErrorBoxText(const QString& Message)
{
    if (Message.isEmpty())
        return Message;
    // Every character of code 0x2E or below is ASCII, whose codes Windows-1251
    // shares; every other character has a code above 0x2E there, or none and
    // then stands as "?" (0x3F). So comparing the Unicode value gives the same
    // answer as comparing the Windows-1251 code. The last QChar of a surrogate
    // pair is above 0x2E as well.
    if (Message.back().unicode() > 0x2E)
        return Message + QLatin1Char('.');
    return Message;
}

void TMessageDialog::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    CentreOnScreen();
}

static void ShowBox(TBoxKind Kind, const QString& Text)
{
    TMessageDialog Box(Kind, Text);
    Box.CentreOnScreen();
    if (Runner())
        Runner()(Box);
    else
        Box.exec();
}

void ShowMessage(const QString& Text)
{
    ShowBox(TBoxKind::Message, Text);
}

void ShowErrorBox(const QString& Message)
{
    ShowBox(TBoxKind::Error, ErrorBoxText(Message));
}

void SetBoxRunner(TBoxRunner Installed)
{
    Runner() = std::move(Installed);
}
