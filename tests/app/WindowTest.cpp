// The main window: layout, texts, tab order, the component's stored settings,
// and the two commands on real files, driven by typing and clicking.

#include "WindowFixture.h"
#include "cipher/Settings.h"
#include "platform/CodePage.h"

#include <QFileDialog>
#include <QLabel>
#include <QObject>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <map>
#include <memory>

namespace {

// Message texts for an empty box. The file check comes first, so with both boxes empty the file
// text is the one shown (rows "encrypt, both empty" and "decrypt, both empty").
const QString EncryptNoFile = QStringLiteral("А файл забыли то указать, который шифровать... Ай-яй-яй...");
const QString DecryptNoFile = QStringLiteral("А файл забыли то указать, который расшифровывать... Ай-яй-яй...");
const QString EncryptNoPassword = QStringLiteral("А пароль забыли то указать, которым шифровать... Ай-яй-яй...");
const QString DecryptNoPassword = QStringLiteral("А пароль забыли то указать, которым расшифровывать... Ай-яй-яй...");

// The done messages put in the name exactly as it stands in the box and carry no full stop, since
// they are shown as message boxes and not error boxes.
QString Encrypted(const QString& Name)
{
    return QStringLiteral("Готово! Файл ") + Name + QStringLiteral(" зашифрован");
}
QString Decrypted(const QString& Name)
{
    return QStringLiteral("Готово! Файл ") + Name + QStringLiteral(" расшифрован");
}
// Shown as an error box. The text already ends in a full stop, so ErrorBoxText adds none.
QString WrongPassword(const QString& Name)
{
    return QStringLiteral("Неверный пароль! Файл ") + Name + QStringLiteral(" не расшифрован.");
}

// Test content: 300 copies of a two-line text mixing Cyrillic and Latin, followed by 70000 bytes
// from PseudoRandomBytes. The Latin line lets a test check that the cipher text no longer holds
// it.
const QByteArray Plain = QByteArray("Первая строка файла.\nSecond line of the file.\n").repeated(300) +
                         PseudoRandomBytes(70000, 7);

} // namespace

// Every slot builds its own TWindowFixture, so each test starts with a freshly shown window, an
// empty temporary folder and an empty record of boxes.
class TWindowTest : public QObject {
    Q_OBJECT
private slots:
    // Expected rectangles of the four controls, relative to the form, keyed by object name.
    void ControlsStandAtTheirPlaces_data()
    {
        QTest::addColumn<QString>("Control");
        QTest::addColumn<QRect>("Place");
        QTest::newRow("file name box") << "FilenameEdit1" << QRect(8, 24, 217, 21);
        QTest::newRow("password box") << "Edit1" << QRect(8, 72, 217, 21);
        QTest::newRow("encrypt button") << "Button1" << QRect(8, 104, 97, 25);
        QTest::newRow("decrypt button") << "Button2" << QRect(128, 104, 97, 25);
    }
    void ControlsStandAtTheirPlaces()
    {
        QFETCH(QString, Control);
        QFETCH(QRect, Place);
        TWindowFixture F;
        // Maps the row's name to its widget. std::map::at throws for a name that is not listed.
        const std::map<QString, QWidget*> Controls = {{QStringLiteral("FilenameEdit1"), F.Form.FilenameEdit1},
                                                      {QStringLiteral("Edit1"), F.Form.Edit1},
                                                      {QStringLiteral("Button1"), F.Form.Button1},
                                                      {QStringLiteral("Button2"), F.Form.Button2}};
        QWidget* Widget = Controls.at(Control);
        // The control must be a direct child of the form, so that geometry() is measured in the
        // form's coordinates.
        QCOMPARE(Widget->parentWidget(), &F.Form);
        QCOMPARE(Widget->geometry(), Place);
        QVERIFY(Widget->isVisible());
    }

    void WindowAndTexts()
    {
        TWindowFixture F;
        // Waits until the window is exposed, so that frameGeometry reports where the window has
        // been placed.
        QVERIFY(QTest::qWaitForWindowExposed(&F.Form));
        QCOMPARE(F.Form.windowTitle(), QStringLiteral("Ворлинт v0.98"));
        // No frame is drawn on this platform, so the outer size is the client's.
        QCOMPARE(F.Form.frameGeometry(), QRect(192, 107, 241, 164));
        QVERIFY(!F.Form.windowIcon().isNull());
        QCOMPARE(F.Form.font().pixelSize(), 11);

        QCOMPARE(F.Form.Label1->text(), QStringLiteral("Файл, который будем шифровать:"));
        QCOMPARE(F.Form.Label1->pos(), QPoint(24, 8));
        QCOMPARE(F.Form.Label2->text(), QStringLiteral("Пароль:"));
        QCOMPARE(F.Form.Label2->pos(), QPoint(96, 56));
        for (const QLabel* Label : {F.Form.Label1, F.Form.Label2}) {
            // No label has a buddy, so no label mnemonic moves the focus.
            QVERIFY(Label->buddy() == nullptr);
            // Sized to the text, with nothing cut off.
            QVERIFY(Label->width() >= Label->fontMetrics().horizontalAdvance(Label->text()));
            // The label's right edge must lie inside the form.
            QVERIFY(Label->geometry().right() < F.Form.width());
        }
        QCOMPARE(F.Form.Button1->text(), QStringLiteral("Зашифровать"));
        QCOMPARE(F.Form.Button2->text(), QStringLiteral("Расшифровать"));
        for (const QPushButton* Button : {F.Form.Button1, F.Form.Button2}) {
            // Neither button is default or auto-default. SpaceOnAButtonRunsItsCommand relies on
            // this when Enter in a box runs nothing.
            QVERIFY(!Button->isDefault());
            QVERIFY(!Button->autoDefault());
        }
        QVERIFY(F.Form.FilenameEdit1->text().isEmpty());
        QVERIFY(F.Form.Edit1->text().isEmpty());
        QCOMPARE(F.Form.Edit1->echoMode(), QLineEdit::Password);
    }

    // Starting in the file box, four Tab presses visit the password box, the encrypt button and
    // the decrypt button, then wrap back to the file box.
    void TabGoesThroughTheControlsInOrder()
    {
        TWindowFixture F;
        // Waits for activation because the key presses go to QApplication::focusWidget(), and
        // focus only moves inside the active window.
        QVERIFY(QTest::qWaitForWindowActive(&F.Form));
        F.Form.FilenameEdit1->setFocus();
        const QWidget* Expected[] = {F.Form.Edit1, F.Form.Button1, F.Form.Button2, F.Form.FilenameEdit1};
        for (const QWidget* Next : Expected) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), Next);
        }
    }

    // The settings the form gives its component: DefaultPassword, compression on, the two key
    // constants, TerminateFiles on, no file names yet and an OnBadPassword handler set.
    void StoredSettingsOfTheComponent()
    {
        TWindowFixture F;
        const TCryptLib* Lib = F.Form.CryptLib1;
        QCOMPARE(Lib->Password(), std::string(DefaultPassword));
        QVERIFY(Lib->Compression());
        QCOMPARE(Lib->AddKey(), WindowAddKey);
        QCOMPARE(Lib->MultKey(), WindowMultKey);
        QVERIFY(Lib->TerminateFiles());
        QVERIFY(Lib->Infile().empty());
        QVERIFY(Lib->Outfile().empty());
        QVERIFY(static_cast<bool>(Lib->OnBadPassword()));
        // Both keys must be eight-digit numbers.
        QVERIFY(WindowAddKey >= 10000000 && WindowAddKey <= 99999999);
        QVERIFY(WindowMultKey >= 10000000 && WindowMultKey <= 99999999);
    }

    // '@' in File stands for the real file path and is replaced in the test slot, since the
    // temporary folder exists only once the fixture is built.
    void EmptyBoxStopsTheCommand_data()
    {
        QTest::addColumn<bool>("Decrypt");
        QTest::addColumn<QString>("File");
        QTest::addColumn<QString>("Password");
        QTest::addColumn<QString>("Message");
        QTest::newRow("encrypt, both empty") << false << "" << "" << EncryptNoFile;
        QTest::newRow("decrypt, both empty") << true << "" << "" << DecryptNoFile;
        QTest::newRow("encrypt, no file") << false << "" << "secret" << EncryptNoFile;
        QTest::newRow("decrypt, no file") << true << "" << "secret" << DecryptNoFile;
        QTest::newRow("encrypt, no password") << false << "@" << "" << EncryptNoPassword;
        QTest::newRow("decrypt, no password") << true << "@" << "" << DecryptNoPassword;
    }
    void EmptyBoxStopsTheCommand()
    {
        QFETCH(bool, Decrypt);
        QFETCH(QString, File);
        QFETCH(QString, Password);
        QFETCH(QString, Message);
        TWindowFixture F;
        const QString Name = F.Path(QStringLiteral("data.bin"));
        QVERIFY(WriteBytes(Name, Plain));
        F.Fill(File.replace(QLatin1Char('@'), Name), Password);
        Decrypt ? F.Decrypt() : F.Encrypt();
        EXPECT_ONE_BOX(F, TBoxKind::Message, Message);
        // The component was not touched.
        QVERIFY(F.Form.CryptLib1->Infile().empty());
        QVERIFY(F.Form.CryptLib1->Outfile().empty());
        // The password is still DefaultPassword, so the empty-box check ran before anything was
        // handed to the component.
        QCOMPARE(F.Form.CryptLib1->Password(), std::string(DefaultPassword));
        QCOMPARE(ReadBytes(Name), Plain);
        // The folder holds only the original file, so no output or temporary file was left behind.
        QCOMPARE(Entries(F.Folder), QStringList{QStringLiteral("data.bin")});
    }

    void SpaceOnAButtonRunsItsCommand()
    {
        TWindowFixture F;
        QVERIFY(QTest::qWaitForWindowActive(&F.Form));
        // Space on a focused push button clicks it, so decrypting with empty boxes shows the
        // no-file message.
        F.Form.Button2->setFocus();
        QTest::keyClick(F.Form.Button2, Qt::Key_Space);
        EXPECT_ONE_BOX(F, TBoxKind::Message, DecryptNoFile);
        // Enter in a box runs nothing: no button is the default.
        F.Form.Edit1->setFocus();
        QTest::keyClick(F.Form.Edit1, Qt::Key_Return);
        QVERIFY2(F.Boxes.Boxes.empty(), qPrintable(F.Boxes.Listing()));
    }

    // Encryption overwrites the file in place, since the folder still holds only report.txt, and
    // decryption brings back every byte.
    void EncryptThenDecryptRestoresTheFile()
    {
        TWindowFixture F;
        const QString Name = F.Path(QStringLiteral("report.txt"));
        QVERIFY(WriteBytes(Name, Plain));
        F.Fill(Name, QStringLiteral("secret"));
        F.Encrypt();
        EXPECT_ONE_BOX(F, TBoxKind::Message, Encrypted(Name));
        const QByteArray Cipher = ReadBytes(Name);
        QVERIFY(Cipher != Plain);
        QVERIFY(!Cipher.contains("Second line of the file."));
        QCOMPARE(Entries(F.Folder), QStringList{QStringLiteral("report.txt")});
        // After the command the component keeps the file name and the password as std::string.
        QCOMPARE(F.Form.CryptLib1->Infile(), Name.toStdString());
        QCOMPARE(F.Form.CryptLib1->Password(), std::string("secret"));

        F.Decrypt();
        EXPECT_ONE_BOX(F, TBoxKind::Message, Decrypted(Name));
        QCOMPARE(ReadBytes(Name), Plain);
        QCOMPARE(Entries(F.Folder), QStringList{QStringLiteral("report.txt")});
        // The commands clear neither box.
        QCOMPARE(F.Form.FilenameEdit1->text(), Name);
        QCOMPARE(F.Form.Edit1->text(), QStringLiteral("secret"));
    }

    // Each encryption adds a layer and each decryption removes the last one: Twice goes back to
    // Once, then Once goes back to Plain.
    void EncryptTwiceThenDecryptTwice()
    {
        TWindowFixture F;
        const QString Name = F.Path(QStringLiteral("twice.bin"));
        QVERIFY(WriteBytes(Name, Plain));
        F.Fill(Name, QStringLiteral("pass"));
        F.Encrypt();
        EXPECT_ONE_BOX(F, TBoxKind::Message, Encrypted(Name));
        const QByteArray Once = ReadBytes(Name);
        F.Encrypt();
        EXPECT_ONE_BOX(F, TBoxKind::Message, Encrypted(Name));
        const QByteArray Twice = ReadBytes(Name);
        QVERIFY(Twice != Once);
        F.Decrypt();
        EXPECT_ONE_BOX(F, TBoxKind::Message, Decrypted(Name));
        QCOMPARE(ReadBytes(Name), Once);
        F.Decrypt();
        EXPECT_ONE_BOX(F, TBoxKind::Message, Decrypted(Name));
        QCOMPARE(ReadBytes(Name), Plain);
    }

    // Passwords of up to 12 characters are accepted. At 13 the component's refusal appears, with
    // the full stop added by ErrorBoxText. A character outside Windows-1251 is refused first: the
    // 13-character row with '中' gets the code-page text and not the length text.
    void Passwords_data()
    {
        QTest::addColumn<QString>("Password");
        QTest::addColumn<QString>("Refusal");   // empty: accepted
        const QString TooLong = QStringLiteral("TCryptLib.Password is too long.");
        const QString NoCodePage = QStringLiteral("Пароль содержит символы, которых нет в кодировке Windows-1251.");
        QTest::newRow("12 ASCII characters") << "abcdefghijkl" << "";
        QTest::newRow("13 ASCII characters") << "abcdefghijklm" << TooLong;
        QTest::newRow("12 Cyrillic characters") << "абвгдеёжзийк" << "";
        QTest::newRow("13 Cyrillic characters") << "абвгдеёжзийкл" << TooLong;
        // '№', '€', '«', '»' and '§' all exist in Windows-1251, so this 12-character mix passes.
        QTest::newRow("12 mixed with symbols of the code page") << "Пар0ль№€«»§x" << "";
        QTest::newRow("blanks only") << "   " << "";
        QTest::newRow("Latin letter outside the code page") << "naïve" << NoCodePage;
        QTest::newRow("Chinese character") << "пароль中" << NoCodePage;
        // The lock symbol is outside the BMP and takes two UTF-16 units in the QString, but it is
        // refused for the code page before any length matters.
        QTest::newRow("character outside the BMP") << QString::fromUtf8("ab\xF0\x9F\x94\x92") << NoCodePage;
        QTest::newRow("13 characters, one outside the code page") << "abcdefghijkl中" << NoCodePage;
    }
    void Passwords()
    {
        QFETCH(QString, Password);
        QFETCH(QString, Refusal);
        TWindowFixture F;
        const QString Name = F.Path(QStringLiteral("locked.bin"));
        QVERIFY(WriteBytes(Name, Plain));
        F.Fill(Name, Password);
        // The box holds exactly what was typed, so any refusal comes from the command and not from
        // the edit.
        QCOMPARE(F.Form.Edit1->text(), Password);
        F.Encrypt();
        // An empty Refusal marks an accepted password.
        if (!Refusal.isEmpty()) {
            EXPECT_ONE_BOX(F, TBoxKind::Error, Refusal);
            QCOMPARE(ReadBytes(Name), Plain);
            QCOMPARE(Entries(F.Folder), QStringList{QStringLiteral("locked.bin")});
            // Steps 3 and 4 ran before the password was refused.
            QCOMPARE(F.Form.CryptLib1->Infile(), Name.toStdString());
            return;
        }
        EXPECT_ONE_BOX(F, TBoxKind::Message, Encrypted(Name));
        QVERIFY(ReadBytes(Name) != Plain);
        // The component got one Windows-1251 byte per character.
        const std::string Bytes = F.Form.CryptLib1->Password();
        // Every accepted character maps to one byte, so the byte count equals the QString length
        // for these BMP-only passwords.
        QCOMPARE(qsizetype(Bytes.size()), Password.size());
        QCOMPARE(QString::fromStdString(Cp1251ToUtf8(Bytes)), Password);
        F.Decrypt();
        EXPECT_ONE_BOX(F, TBoxKind::Message, Decrypted(Name));
        QCOMPARE(ReadBytes(Name), Plain);
    }

    // A password refused as too long leaves the component's password empty, neither
    // DefaultPassword nor the typed text, and the file is not touched.
    void TooLongPasswordEmptiesThePassword()
    {
        TWindowFixture F;
        const QString Name = F.Path(QStringLiteral("a.bin"));
        QVERIFY(WriteBytes(Name, Plain));
        F.Fill(Name, QStringLiteral("1234567890123"));
        F.Decrypt();
        EXPECT_ONE_BOX(F, TBoxKind::Error, QStringLiteral("TCryptLib.Password is too long."));
        QVERIFY(F.Form.CryptLib1->Password().empty());
        QCOMPARE(ReadBytes(Name), Plain);
    }

    // A missing file and a missing folder give different component messages. Both appear as error
    // boxes with a full stop.
    void MissingFile_data()
    {
        QTest::addColumn<bool>("Decrypt");
        QTest::addColumn<QString>("Name");
        QTest::addColumn<QString>("Message");
        QTest::newRow("encrypt, folder exists") << false << "absent.txt" << "File not found.";
        QTest::newRow("decrypt, folder exists") << true << "absent.txt" << "File not found.";
        QTest::newRow("encrypt, folder missing") << false << "nowhere/absent.txt" << "Invalid filename.";
        QTest::newRow("decrypt, folder missing") << true << "nowhere/absent.txt" << "Invalid filename.";
    }
    void MissingFile()
    {
        QFETCH(bool, Decrypt);
        QFETCH(QString, Name);
        QFETCH(QString, Message);
        TWindowFixture F;
        const QString Present = F.Path(QStringLiteral("present.bin"));
        QVERIFY(WriteBytes(Present, Plain));
        F.Fill(F.Path(Name), QStringLiteral("secret"));
        Decrypt ? F.Decrypt() : F.Encrypt();
        EXPECT_ONE_BOX(F, TBoxKind::Error, Message);
        // The failed command created no file.
        QCOMPARE(Entries(F.Folder), QStringList{QStringLiteral("present.bin")});

        // The window stays usable: the next command works.
        QVERIFY(F.Form.isEnabled());
        // After the error no operation is still running, and the form stays enabled for the next
        // command.
        QVERIFY(!F.Form.OperationRunning());
        F.Fill(Present, QStringLiteral("secret"));
        F.Encrypt();
        EXPECT_ONE_BOX(F, TBoxKind::Message, Encrypted(Present));
        QVERIFY(ReadBytes(Present) != Plain);
    }

    void WrongPasswordIsReportedAndChangesNothing()
    {
        TWindowFixture F;
        const QString Name = F.Path(QStringLiteral("secret.doc"));
        QVERIFY(WriteBytes(Name, Plain));
        F.Fill(Name, QStringLiteral("right"));
        F.Encrypt();
        EXPECT_ONE_BOX(F, TBoxKind::Message, Encrypted(Name));
        const QByteArray Cipher = ReadBytes(Name);

        F.Fill(Name, QStringLiteral("wrong"));
        F.Decrypt();
        // A wrong password gives an error box naming the file, and the cipher text stays byte for
        // byte as it was.
        EXPECT_ONE_BOX(F, TBoxKind::Error, WrongPassword(Name));
        QCOMPARE(ReadBytes(Name), Cipher);
        QCOMPARE(Entries(F.Folder), QStringList{QStringLiteral("secret.doc")});

        // The right password still opens it, and no stale wrong-password
        // report spoils the next command.
        F.Fill(Name, QStringLiteral("right"));
        F.Decrypt();
        EXPECT_ONE_BOX(F, TBoxKind::Message, Decrypted(Name));
        QCOMPARE(ReadBytes(Name), Plain);
    }

    // A file that was never encrypted is reported as a wrong password and left unchanged, with
    // nothing added to the folder.
    void NeverEncryptedFileTakesTheWrongPasswordPath()
    {
        TWindowFixture F;
        const QString Name = F.Path(QStringLiteral("plain.txt"));
        QVERIFY(WriteBytes(Name, Plain));
        F.Fill(Name, QStringLiteral("any"));
        F.Decrypt();
        EXPECT_ONE_BOX(F, TBoxKind::Error, WrongPassword(Name));
        QCOMPARE(ReadBytes(Name), Plain);
        QCOMPARE(Entries(F.Folder), QStringList{QStringLiteral("plain.txt")});
    }

    // The done message repeats the box's text as typed: a relative name with
    // a detour, blanks, Cyrillic letters and odd letter case.
    void DoneMessageHoldsTheTextAsTyped()
    {
        // The typed name is relative and goes through "Sub/..", so Sub must exist and the current
        // folder is set to the temporary folder while the commands run.
        TWindowFixture F;
        QVERIFY(QDir(F.Folder).mkdir(QStringLiteral("Sub")));
        const QString Actual = F.Path(QStringLiteral("MiXeD Имя.TxT"));
        QVERIFY(WriteBytes(Actual, Plain));
        const QString Previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(F.Folder));
        const QString Typed = QStringLiteral("./Sub/../MiXeD Имя.TxT");
        F.Fill(Typed, QStringLiteral("pw"));
        F.Encrypt();
        // TakeOneBox is called here instead of EXPECT_ONE_BOX because QVERIFY2 returns from the
        // slot on failure, which would skip restoring the current folder.
        const QString AfterEncrypt = F.TakeOneBox(TBoxKind::Message, Encrypted(Typed));
        F.Decrypt();
        const QString AfterDecrypt = F.TakeOneBox(TBoxKind::Message, Decrypted(Typed));
        // The folder is restored before any check can leave the slot.
        QDir::setCurrent(Previous);
        QVERIFY2(AfterEncrypt.isEmpty(), qPrintable(AfterEncrypt));
        QVERIFY2(AfterDecrypt.isEmpty(), qPrintable(AfterDecrypt));
        QCOMPARE(ReadBytes(Actual), Plain);
    }

    // A name picked through the browse button, with blanks, goes to the
    // component as it is and the commands work on it.
    void BrowsedNameWithBlanksWorks()
    {
        TWindowFixture F;
        const QString Name = F.Path(QStringLiteral("name with blanks.txt"));
        QVERIFY(WriteBytes(Name, Plain));
        // Replaces running the file dialog with a function that selects Name and reports Accepted,
        // so no real dialog blocks the test.
        TFilenameEdit::SetDialogRunner([&](QFileDialog& Dialog) {
            Dialog.selectFile(Name);
            return int(QDialog::Accepted);
        });
        QTest::mouseClick(F.Form.FilenameEdit1->Button(), Qt::LeftButton);
        // Resets the runner so the replacement does not carry over into later tests.
        TFilenameEdit::SetDialogRunner({});
        QCOMPARE(F.Form.FilenameEdit1->text(), Name);
        // The password box of a fresh fixture is empty, so typing without clearing it first is
        // enough.
        TypeText(F.Form.Edit1, QStringLiteral("pw"));
        F.Encrypt();
        EXPECT_ONE_BOX(F, TBoxKind::Message, Encrypted(Name));
        QCOMPARE(F.Form.CryptLib1->Infile(), Name.toStdString());
        F.Decrypt();
        EXPECT_ONE_BOX(F, TBoxKind::Message, Decrypted(Name));
        QCOMPARE(ReadBytes(Name), Plain);
    }
};

// Factory listed under "Window" in the test runner's table of classes.
std::unique_ptr<QObject> MakeWindowTest()
{
    return std::make_unique<TWindowTest>();
}

#include "WindowTest.moc"
