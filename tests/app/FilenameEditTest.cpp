// TFilenameEdit: its browse button, the dialog's title, filter and start, and
// what OK and Cancel leave in the box.

#include "AppTestSupport.h"
#include "app/FilenameEdit.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMimeData>
#include <QObject>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <memory>

namespace {

// What the dialog looked like when it was about to run.
struct TDialogState {
    // Runs counts the runner's calls; Answer carries it over each time Describe builds a fresh
    // state.
    int Runs = 0;
    QString Title;
    QStringList Filters;
    QString ShownFilter;
    QString Directory;
    QString StartName;
    // True by default, so a state that no dialog ever filled in fails the check for the non-native
    // dialog.
    bool Native = true;
};

TDialogState Describe(QFileDialog& Dialog)
{
    TDialogState State;
    State.Title = Dialog.windowTitle();
    State.Filters = Dialog.nameFilters();
    // The combo and the name box are looked up by object name inside the dialog; when a widget is
    // not found, its field stays empty.
    if (const auto* Combo = Dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
        State.ShownFilter = Combo->currentText();
    State.Directory = Dialog.directory().absolutePath();
    if (const auto* Name = Dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        State.StartName = Name->text();
    State.Native = !Dialog.testOption(QFileDialog::DontUseNativeDialog);
    return State;
}

// A window with the box and a second box to take the focus away.
struct TEditFixture {
    TEditFixture()
    {
        // The layout and both boxes are children of Window and are destroyed with it.
        auto* Column = new QVBoxLayout(&Window);
        Edit = new TFilenameEdit(&Window);
        Other = new QLineEdit(&Window);
        Column->addWidget(Edit);
        Column->addWidget(Other);
        Window.resize(300, 80);
        Window.show();
        // The window is made active so that the checks of keyboard focus can pass.
        QApplication::setActiveWindow(&Window);
    }
    // The runner captures this fixture, so it is cleared here and a later test never calls into a
    // destroyed fixture.
    ~TEditFixture() { TFilenameEdit::SetDialogRunner({}); }

    // Installs a runner that records the dialog and answers with Result,
    // selecting Choice first when it is given.
    void Answer(int Result, const QString& Choice = QString())
    {
        TFilenameEdit::SetDialogRunner([this, Result, Choice](QFileDialog& Dialog) {
            // Describe returns a state whose Runs is 0, so the count is saved first and increased
            // by one afterwards.
            const int Runs = State.Runs;
            State = Describe(Dialog);
            State.Runs = Runs + 1;
            if (!Choice.isEmpty())
                Dialog.selectFile(Choice);
            return Result;
        });
    }

    QWidget Window;
    TFilenameEdit* Edit = nullptr;
    QLineEdit* Other = nullptr;
    TDialogState State;
};

} // namespace

class TFilenameEditTest : public QObject {
    Q_OBJECT
private slots:
    void ButtonSitsAtTheRightEnd()
    {
        TEditFixture F;
        // A height of 21 makes the 21 by 21 button as tall as the box.
        F.Edit->setGeometry(8, 24, 217, 21);
        QVERIFY(QTest::qWaitForWindowExposed(&F.Window));
        const QToolButton* Button = F.Edit->Button();
        QVERIFY(Button->isVisible());
        QCOMPARE(Button->width(), 21);
        QCOMPARE(Button->height(), 21);
        // QRect::right() is the last pixel column, width minus one, so the button ends exactly at
        // the box's right edge.
        QCOMPARE(Button->geometry().right(), F.Edit->width() - 1);
        QVERIFY(!Button->icon().isNull());
        QCOMPARE(Button->focusPolicy(), Qt::NoFocus);
        // Text never runs under the button.
        QCOMPARE(F.Edit->textMargins().right(), 21);
    }

    void DialogTitleAndFilter()
    {
        TEditFixture F;
        F.Answer(QDialog::Rejected);
        QTest::mouseClick(F.Edit->Button(), Qt::LeftButton);
        QCOMPARE(F.State.Runs, 1);
        QCOMPARE(F.State.Title, QStringLiteral("Список"));
        QVERIFY(!F.State.Native);
        // The pattern is "*", inside the last pair of brackets; "(*.*)" is only part of the label
        // the user sees.
        QCOMPARE(F.State.Filters, QStringList{QStringLiteral("Все файлы (*.*) (*)")});
        // What the user reads in the filter list.
        QCOMPARE(F.State.ShownFilter, QStringLiteral("Все файлы (*.*)"));
    }

    // The pattern lists every file, names without a full stop included.
    void FilterListsNamesWithoutFullStop()
    {
        QTemporaryDir Dir;
        QVERIFY(WriteBytes(Dir.filePath(QStringLiteral("README")), "a"));
        QVERIFY(WriteBytes(Dir.filePath(QStringLiteral("notes.txt")), "b"));
        TEditFixture F;
        // A text ending in a separator starts the dialog in that folder with an empty name.
        F.Edit->setText(Dir.path() + QStringLiteral("/"));
        bool Listed = false;
        bool DotlessEnabled = false;
        TFilenameEdit::SetDialogRunner([&](QFileDialog& Dialog) {
            auto* Model = Dialog.findChild<QFileSystemModel*>();
            if (!Model)
                return int(QDialog::Rejected);
            // The model lists the folder in the background.
            const QString Dotless = Dir.filePath(QStringLiteral("README"));
            const QString Dotted = Dir.filePath(QStringLiteral("notes.txt"));
            // The model fills in the background, so it is polled up to 100 times at 50 ms, five
            // seconds in all.
            for (int i = 0; i < 100 && !Listed; ++i) {
                QTest::qWait(50);
                const QModelIndex A = Model->index(Dotless);
                const QModelIndex B = Model->index(Dotted);
                // Both names are found and their folder holds at least two rows, so the listing
                // has taken place.
                Listed = A.isValid() && B.isValid() && Model->rowCount(A.parent()) >= 2;
            }
            const QModelIndex A = Model->index(Dotless);
            // The name without a full stop must be enabled and the only name filter must be "*"; a
            // filter of "*.*" would not match "README".
            DotlessEnabled = A.isValid() && (Model->flags(A) & Qt::ItemIsEnabled) && !Model->nameFilters().isEmpty() &&
                             Model->nameFilters() == QStringList{QStringLiteral("*")};
            return int(QDialog::Rejected);
        });
        F.Edit->DoClick();
        QVERIFY(Listed);
        QVERIFY(DotlessEnabled);
    }

    void DialogStart_data()
    {
        // The "@" marks in Text and Directory are both replaced by the temporary folder's
        // canonical path.
        QTest::addColumn<QString>("Text");        // "@" stands for the temporary folder
        QTest::addColumn<QString>("Directory");   // empty: wherever Qt starts
        QTest::addColumn<QString>("StartName");
        QTest::newRow("name in an existing folder") << "@/report.doc" << "@" << "report.doc";
        QTest::newRow("blank in the name") << "@/my report.doc" << "@" << "my report.doc";
        QTest::newRow("name ending in a separator") << "@/" << "@" << "";
        // When the folder does not exist, the dialog starts somewhere else but still shows the
        // name.
        QTest::newRow("folder that does not exist") << "@/missing/report.doc" << "" << "report.doc";
        QTest::newRow("name without a folder") << "report.doc" << "" << "report.doc";
        // A text holding any of <, ", [ or | gives neither a start folder nor a name.
        QTest::newRow("less-than: not usable") << "@/a<b" << "" << "";
        QTest::newRow("double quote: not usable") << "\"@/a b\"" << "" << "";
        QTest::newRow("square bracket: not usable") << "@/a[1]" << "" << "";
        QTest::newRow("vertical bar: not usable") << "@/a|b" << "" << "";
    }
    void DialogStart()
    {
        QFETCH(QString, Text);
        QFETCH(QString, Directory);
        QFETCH(QString, StartName);
        QTemporaryDir Dir;
        // The canonical path is used on both sides, so a temporary folder reached through a
        // symbolic link still compares equal.
        const QString Folder = QDir(Dir.path()).canonicalPath();
        TEditFixture F;
        F.Edit->setText(Text.replace(QLatin1Char('@'), Folder));
        F.Answer(QDialog::Rejected);
        F.Edit->DoClick();
        QCOMPARE(F.State.Runs, 1);
        // An empty Directory only requires that the dialog did not start in the temporary folder.
        if (!Directory.isEmpty())
            QCOMPARE(QDir(F.State.Directory).canonicalPath(), Directory.replace(QLatin1Char('@'), Folder));
        else
            QVERIFY(QDir(F.State.Directory).canonicalPath() != Folder);
        QCOMPARE(F.State.StartName, StartName);
    }

    void OkPutsTheFullNameWithoutQuotes()
    {
        QTemporaryDir Dir;
        // The name holds blanks, so it shows whether the box takes it without quotes.
        const QString Chosen = QDir(Dir.path()).canonicalPath() + QStringLiteral("/my secret file.txt");
        QVERIFY(WriteBytes(Chosen, "x"));
        TEditFixture F;
        F.Edit->setText(QStringLiteral("old"));
        // Focus is moved away first; the button takes no focus, so only the box itself can bring
        // focus back after the dialog.
        F.Other->setFocus();
        F.Answer(QDialog::Accepted, Chosen);
        QTest::mouseClick(F.Edit->Button(), Qt::LeftButton);
        QCOMPARE(F.State.Runs, 1);
        QCOMPARE(F.Edit->text(), Chosen);
        // QTRY_VERIFY retries for a while, since focus may arrive through events after the click
        // has returned.
        QTRY_VERIFY(F.Edit->hasFocus());
    }

    void CancelLeavesTheText()
    {
        TEditFixture F;
        F.Edit->setText(QStringLiteral("kept as typed"));
        F.Other->setFocus();
        // A file is selected but the dialog is cancelled, so that selection must not reach the
        // box.
        F.Answer(QDialog::Rejected, QStringLiteral("/tmp/other"));
        QTest::mouseClick(F.Edit->Button(), Qt::LeftButton);
        QCOMPARE(F.State.Runs, 1);
        QCOMPARE(F.Edit->text(), QStringLiteral("kept as typed"));
        QTRY_VERIFY(F.Edit->hasFocus());
    }

    void AltDownOpensTheDialog()
    {
        TEditFixture F;
        F.Answer(QDialog::Rejected);
        F.Edit->setFocus();
        QTest::keyClick(F.Edit, Qt::Key_Down);
        // Down alone must not open the dialog; only Alt+Down does.
        QCOMPARE(F.State.Runs, 0);
        QTest::keyClick(F.Edit, Qt::Key_Down, Qt::AltModifier);
        QCOMPARE(F.State.Runs, 1);
    }

    void UnusableNameStartsFromTheLastChoice()
    {
        QTemporaryDir Dir;
        const QString Folder = QDir(Dir.path()).canonicalPath();
        const QString Chosen = Folder + QStringLiteral("/first.bin");
        QVERIFY(WriteBytes(Chosen, "x"));
        TEditFixture F;
        F.Answer(QDialog::Accepted, Chosen);
        // DoClick runs the browse action without a mouse click.
        F.Edit->DoClick();
        QCOMPARE(F.Edit->text(), Chosen);
        F.Edit->setText(QStringLiteral("<nothing usable>"));
        F.Answer(QDialog::Rejected);
        F.Edit->DoClick();
        // The text "<nothing usable>" holds "<", so the dialog starts from the last accepted
        // choice: its folder and the name "first.bin".
        QCOMPARE(QDir(F.State.Directory).canonicalPath(), Folder);
        QCOMPARE(F.State.StartName, QStringLiteral("first.bin"));
        QCOMPARE(F.Edit->text(), QStringLiteral("<nothing usable>"));
    }

    void DroppedFilesAreRefused()
    {
        TEditFixture F;
        QMimeData Files;
        Files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/x.txt"))});
        Files.setText(QStringLiteral("/tmp/x.txt"));
        // A drag that carries file URLs is refused, while a drag of plain text is accepted.
        QDragEnterEvent FileDrag(QPoint(5, 5), Qt::CopyAction, &Files, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(F.Edit, &FileDrag);
        QVERIFY(!FileDrag.isAccepted());

        QMimeData Text;
        Text.setText(QStringLiteral("typed"));
        QDragEnterEvent TextDrag(QPoint(5, 5), Qt::CopyAction, &Text, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(F.Edit, &TextDrag);
        QVERIFY(TextDrag.isAccepted());
    }

    // The real dialog, modal, closed as a user would.
    void RealDialog_data()
    {
        QTest::addColumn<bool>("Accept");
        QTest::newRow("Cancel") << false;
        QTest::newRow("OK") << true;
    }
    void RealDialog()
    {
        QFETCH(bool, Accept);
        QTemporaryDir Dir;
        const QString Folder = QDir(Dir.path()).canonicalPath();
        const QString Chosen = Folder + QStringLiteral("/picked file");
        QVERIFY(WriteBytes(Chosen, "x"));
        TEditFixture F;
        // The dialog starts in the folder, with "before" filled in.
        const QString Before = Folder + QStringLiteral("/before");
        F.Edit->setText(Before);
        QString Title;
        bool Acted = false;
        bool Typed = false;
        // The click blocks in the dialog's modal loop, so this timer does the clicking; it is
        // deleted right after the click returns, while the locals its lambda holds by reference
        // still exist.
        auto* Poll = new QTimer;
        int Attempts = 0;
        connect(Poll, &QTimer::timeout, [&] {
            auto* Dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            // Acted keeps the later ticks from acting again on a dialog that is already closing.
            if (Dialog && Dialog->isVisible() && !Acted) {
                Title = Dialog->windowTitle();
                if (!Accept) {
                    Acted = true;
                    QTest::keyClick(Dialog, Qt::Key_Escape);
                    return;
                }
                // The name typed over the one filled in; Enter once the
                // dialog has looked the name up and enabled its button.
                auto* NameBox = Dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                auto* Buttons = Dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
                if (!NameBox || !Buttons)
                    return;
                if (!Typed) {
                    Typed = true;
                    NameBox->selectAll();
                    // selectAll makes the typing replace "before" instead of adding to it.
                    QTest::keyClicks(NameBox, QStringLiteral("picked file"));
                    return;
                }
                const QPushButton* Open = Buttons->button(QDialogButtonBox::Open);
                // Enter is pressed only once the Open button is enabled; until then each tick
                // waits.
                if (Open && Open->isEnabled()) {
                    Acted = true;
                    QTest::keyClick(NameBox, Qt::Key_Return);
                }
            } else if (++Attempts > 200) {
                // Nothing closed the dialog: close it so that the test fails
                // instead of hanging.
                Poll->stop();
                for (QWidget* Widget : QApplication::topLevelWidgets())
                    if (auto* Stray = qobject_cast<QFileDialog*>(Widget); Stray && Stray->isVisible())
                        Stray->reject();
            }
        });
        Poll->start(50);
        QTest::mouseClick(F.Edit->Button(), Qt::LeftButton);
        delete Poll;
        QCOMPARE(Title, QStringLiteral("Список"));
        QVERIFY2(Acted, Typed ? "the dialog's Open button stayed disabled" : "the dialog never showed");
        // OK leaves the picked file's full name in the box; Cancel leaves "before" as it was.
        QCOMPARE(F.Edit->text(), Accept ? Chosen : Before);
    }
};

std::unique_ptr<QObject> MakeFilenameEditTest()
{
    // The test runner builds this test object through this factory.
    return std::make_unique<TFilenameEditTest>();
}

#include "FilenameEditTest.moc"
