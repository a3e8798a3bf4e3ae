// What a person meets in the windows: the feature windows wear the whole skin, their captions
// fit, the small dialogs answer Enter, Escape and their close box, Escape closes only the list
// or menu that is open, and the window manager is told which windows are dialogs and which
// cannot grow.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QWindow>
#include <QFocusEvent>
#include <QGroupBox>
#include <QFontMetrics>
#include <QImage>
#include <QPixmap>
#include <QTest>
#include <QTimer>

#include "core/cdaudio.h"
#include "burner/frmburntocdinfo.h"
#include "burner/frmprogburn.h"
#include "cd/frmcddbstatus.h"
#include "cd/frmcdrip.h"
#include "convert/frmprogmp3towav.h"
#include "convert/frmprogwavtomp3.h"
#include "core/skin.h"
#include "shell/frmabout.h"
#include "shell/frmmovestatus.h"
#include "shell/frmoptions.h"
#include "shell/frmskindir.h"
#include "songs/frmedit.h"
#include "songs/frmplaylistpic.h"
#include "shellfixture.h"

namespace {
class WindowKeys : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        copyShipped(QStringLiteral("Skins"));
    }
    void useSkin(const QString& name)
    {
        writeAll(programFile(QStringLiteral("Skins/skinmain.ini")), (name + QStringLiteral("\r\n 0 \r\n")).toUtf8());
    }
    // Presses a key in a shown window as the keyboard would.
    static void press(QWidget* w, Qt::Key key)
    {
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        QTest::keyClick(w->focusWidget() ? w->focusWidget() : w, key);
    }
    static QImage imageOf(const QString& skin, const QString& file) { return QImage(SkinFile(skin, file)); }
};
} // namespace

TEST_F(WindowKeys, FeatureWindowsWearEverySkinBitmapAndFitTheirBoldCaptions)
{
    useSkin(QStringLiteral("Midnight"));
    loadMain();
    frmBurner& burner = Forms::get<frmBurner>();
    const std::pair<PictureBox*, const char*> buttons[] = {
        {burner.picQuillory, "quillory.bmp"}, {burner.picPlayer, "player.bmp"},   {burner.picEncoder, "encoder.bmp"},
        {burner.picConvert, "convert.bmp"},   {burner.picPlayLists, "playlist.bmp"}, {burner.picExit, "exit.bmp"},
    };
    for (auto [pic, file] : buttons) {
        ASSERT_NE(pic, nullptr) << file;
        const QImage skin = imageOf(QStringLiteral("Midnight"), QString::fromLatin1(file));
        ASSERT_FALSE(skin.isNull()) << file;
        EXPECT_EQ(pic->picture().toImage().convertToFormat(QImage::Format_RGB32),
                  skin.convertToFormat(QImage::Format_RGB32))
            << file;
    }
    // The hover look makes a caption bold; it must still be whole.
    for (Label* l : {burner.lblQuillory, burner.lblPlayer, burner.lblEncoder, burner.lblConvert, burner.lblPlayLists,
                     burner.lblExit}) {
        l->setFontBold(true);
        EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->width()) << l->text().toStdString();
    }
    // The row sits in the middle of the window.
    const int left = burner.lblQuillory->geometry().center().x();
    const int right = burner.lblExit->geometry().center().x();
    EXPECT_NEAR(left + right, burner.width(), 4);
}

TEST_F(WindowKeys, CheckBoxesAndFrameCaptionsTakeTheSkinsTextColourAndFollowAChangeOfSkin)
{
    injectAudioDisc();
    useSkin(QStringLiteral("Midnight"));
    loadMain();
    frmBurner& burner = Forms::get<frmBurner>();
    frmPlay& play = Forms::get<frmPlay>();
    frmCD& cd = Forms::get<frmCD>();
    const auto frames = cd.findChildren<QGroupBox*>();
    ASSERT_FALSE(frames.isEmpty());
    auto textOf = [](const QWidget* w) { return numberFromColor(w->palette().color(QPalette::WindowText)); };
    for (long fore : {16770772L, 926794L}) {
        EXPECT_EQ(textOf(burner.Check1), fore);
        EXPECT_EQ(textOf(play.Check1), fore);
        for (const QGroupBox* g : frames)
            EXPECT_EQ(textOf(g), fore) << g->title().toStdString();
        SkinName = QStringLiteral("Maple");
        formskins();
    }
    Forms::unload<frmCD>();
    CDAudio().CloseCD();
}

TEST_F(WindowKeys, ConverterChooserAnswersEnterEscapeAndItsCloseBox)
{
    frmMain& m = loadMain();
    m.picPlayer_Click();
    frmPlay* play = Forms::find<frmPlay>();
    ASSERT_NE(play, nullptr);

    // Escape is Cancel: the player comes back.
    play->picConvert_Click();
    frmConvertChoice& chooser = Forms::get<frmConvertChoice>();
    ASSERT_TRUE(chooser.isVisible());
    press(&chooser, Qt::Key_Escape);
    EXPECT_FALSE(chooser.isVisible());
    EXPECT_TRUE(play->isVisible());

    // The close box is Cancel too; the program is never left without a window.
    play->picConvert_Click();
    ASSERT_FALSE(play->isVisible());
    chooser.close();
    EXPECT_FALSE(chooser.isVisible());
    EXPECT_TRUE(play->isVisible());
    EXPECT_FALSE(m.isVisible());

    // Enter is OK: the chosen converter opens.
    play->picConvert_Click();
    chooser.optMP3ToWAV->setChecked(true);
    press(&chooser, Qt::Key_Return);
    settle();
    ASSERT_NE(Forms::find<frmMP3ToWAV>(), nullptr);
    EXPECT_TRUE(Forms::find<frmMP3ToWAV>()->isVisible());
    EXPECT_EQ(Forms::find<frmPlay>(), nullptr);
}

TEST_F(WindowKeys, SkinChooserOpensOnTheSkinInUseWithoutChoosingIt)
{
    useSkin(QStringLiteral("Maple"));
    frmMain& m = loadMain();
    QString label, current;
    bool previewed = true;
    QString afterDown;
    QTimer::singleShot(0, [&] {
        frmSkinDir& w = Forms::get<frmSkinDir>();
        // The list takes the focus as the window opens: that alone picks nothing.
        QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
        QCoreApplication::sendEvent(w.List1, &in);
        label = w.Label1->text();
        current = w.List1->currentItem() ? w.List1->currentItem()->text() : QString();
        previewed = !w.picView->picture().isNull();
        // The arrow keys go on from the skin in use and preview what they reach.
        press(w.List1, Qt::Key_Down);
        afterDown = w.Label1->text();
        press(&w, Qt::Key_Escape);
    });
    m.chrome->mnuOpenSkins->trigger();

    EXPECT_EQ(label, "");
    EXPECT_EQ(current, "Maple");
    EXPECT_FALSE(previewed);
    EXPECT_EQ(afterDown, "Midnight");
    EXPECT_FALSE(Forms::isLoaded<frmSkinDir>());
    EXPECT_EQ(SkinName, "Maple");
}

namespace {
// Every window with an Escape rule (grep: WindowKeys::install and WindowKeys::dialogKeys in the
// window folders; the order program's windows are in tests/order). Each row opens its window
// over the main window, makes a choice in it that is not saved yet, and names the drop-down
// list it has (none: a menu opened over it stands for the list).
struct EscapeRow {
    const char* window;
    std::function<Form*()> open;
    std::function<QComboBox*(Form*)> list;
    std::function<void(Form*)> choose;
    std::function<bool(Form*)> chosen;
};

// Presses a key as the keyboard does: into the popup that holds the keyboard when one is open,
// else into the active window, through the window system's road (shortcuts first).
void keyboard(QWidget* window, Qt::Key key)
{
    QWidget* popup = QApplication::activePopupWidget();
    QTest::keyClick(popup ? popup->windowHandle() : window->windowHandle(), key);
    QCoreApplication::processEvents();
}

bool shown(const QPointer<Form>& w) { return w && !Forms::gone(w) && w->isVisible(); }

// What the X server holds of a window, read by a client of its own (xprop): whether its Motif
// hints ask for a maximize button or function, and the window it is transient for (0: none).
struct XHints {
    bool read = false;
    bool maximize = true;
    qulonglong transientFor = 0;
};
XHints xHintsOf(WId window)
{
    XHints h;
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window), QStringLiteral("-notype"),
                                          QStringLiteral("_MOTIF_WM_HINTS"), QStringLiteral("WM_TRANSIENT_FOR")});
    if (!xprop.waitForFinished(20000) || xprop.exitCode() != 0)
        return h;
    const QString out = QString::fromLatin1(xprop.readAllStandardOutput());
    // "_MOTIF_WM_HINTS = flags, functions, decorations, input mode, status"
    const QRegularExpressionMatch motif =
        QRegularExpression(QStringLiteral("_MOTIF_WM_HINTS = (\\w+), (\\w+), (\\w+)")).match(out);
    if (!motif.hasMatch())
        return h;
    auto number = [&](int i) { return motif.captured(i).toULongLong(nullptr, 0); };
    const qulonglong flags = number(1), functions = number(2), decorations = number(3);
    constexpr qulonglong hintsFunctions = 0x1, hintsDecorations = 0x2, functionAll = 0x1, functionMaximize = 0x10,
                         decorAll = 0x1, decorMaximize = 0x40;
    // Without the functions hint every function is allowed; with "all" the bits named are the ones taken away.
    const bool maximizeFunction = !(flags & hintsFunctions) ||
                                  ((functions & functionAll) ? !(functions & functionMaximize)
                                                             : (functions & functionMaximize) != 0);
    const bool maximizeButton = !(flags & hintsDecorations) ||
                                ((decorations & decorAll) ? !(decorations & decorMaximize)
                                                          : (decorations & decorMaximize) != 0);
    h.maximize = maximizeFunction || maximizeButton;
    const QRegularExpressionMatch transient =
        QRegularExpression(QStringLiteral("WM_TRANSIENT_FOR: window id # (\\w+)")).match(out);
    if (transient.hasMatch())
        h.transientFor = transient.captured(1).toULongLong(nullptr, 0);
    h.read = true;
    return h;
}
} // namespace

TEST_F(WindowKeys, EscapeClosesTheOpenListOrMenuFirstAndReturnInItPicksTheItem)
{
    // Two drives, so that the burner's drive list has an item to move to.
    const QString first = injectAudioDisc();
    const QString second = programFile(QStringLiteral("second.cue"));
    QFile::copy(first, second);
    TestCdDrives::setInjectedImages({first, second});
    frmMain& m = loadMain();
    int encodeOutputMode = -1;
    const EscapeRow rows[] = {
        {"frmOptions",
         [&encodeOutputMode] {
             frmOptions& d = Forms::get<frmOptions>();
             d.SSTab1->setCurrentIndex(0);
             encodeOutputMode = EncodeOutputMode;
             return &d;
         },
         [](Form* w) { return static_cast<QComboBox*>(static_cast<frmOptions*>(w)->Combo1); },
         [](Form* w) { static_cast<frmOptions*>(w)->Option3->setChecked(true); },
         [](Form* w) { return static_cast<frmOptions*>(w)->Option3->isChecked(); }},
        {"frmBurnToCDInfo", [] { return &Forms::get<frmBurnToCDInfo>(); },
         [](Form* w) { return static_cast<QComboBox*>(static_cast<frmBurnToCDInfo*>(w)->DriveLetter); },
         [](Form* w) { static_cast<frmBurnToCDInfo*>(w)->txtCDTitle->setText(QStringLiteral("Typed Title")); },
         [](Form* w) { return static_cast<frmBurnToCDInfo*>(w)->txtCDTitle->text() == "Typed Title"; }},
        {"frmSkinDir", [] { return &Forms::get<frmSkinDir>(); }, nullptr,
         [](Form* w) { static_cast<frmSkinDir*>(w)->Check1->setChecked(false); },
         [](Form* w) { return !static_cast<frmSkinDir*>(w)->Check1->isChecked(); }},
        {"frmConvertChoice",
         [&m] {
             m.picPlayer_Click();
             Forms::get<frmPlay>().picConvert_Click();
             return &Forms::get<frmConvertChoice>();
         },
         nullptr, [](Form* w) { static_cast<frmConvertChoice*>(w)->optMP3ToWAV->setChecked(true); },
         [](Form* w) { return static_cast<frmConvertChoice*>(w)->optMP3ToWAV->isChecked(); }},
        {"frmAbout", [] { return &Forms::get<frmAbout>(); }, nullptr, nullptr, nullptr},
        {"frmEdit", [] { return &Forms::get<frmEdit>(); }, nullptr,
         [](Form* w) { static_cast<frmEdit*>(w)->txtArtist->setText(QStringLiteral("Typed Artist")); },
         [](Form* w) { return static_cast<frmEdit*>(w)->txtArtist->text() == "Typed Artist"; }},
        {"frmPlayListPic", [] { return &Forms::get<frmPlayListPic>(); }, nullptr, nullptr, nullptr},
    };
    for (const EscapeRow& row : rows) {
        SCOPED_TRACE(row.window);
        QPointer<Form> w = row.open();
        ASSERT_TRUE(w);
        w->Show();
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        if (row.choose)
            row.choose(w);
        QComboBox* list = row.list ? row.list(w) : nullptr;
        QMenu menu; // no parent: the window is deleted while the menu lives
        QString picked;
        for (const char* entry : {"First", "Second"})
            menu.addAction(QString::fromLatin1(entry), [&picked, entry] { picked = QString::fromLatin1(entry); });
        auto openPopup = [&] {
            if (list) {
                list->setFocus();
                list->showPopup();
            } else {
                menu.popup(w->mapToGlobal(w->rect().center()));
            }
            QCoreApplication::processEvents();
            return QApplication::activePopupWidget() != nullptr;
        };

        // Escape in the open list closes the list alone: the window and its choices stay.
        ASSERT_TRUE(openPopup());
        keyboard(w, Qt::Key_Escape);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        ASSERT_TRUE(shown(w));
        if (row.chosen) {
            EXPECT_TRUE(row.chosen(w));
        }

        // Return in the open list picks the item under the cursor, and only that.
        const int before = list ? list->currentIndex() : -1;
        ASSERT_TRUE(openPopup());
        keyboard(w, Qt::Key_Down);
        keyboard(w, Qt::Key_Return);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        ASSERT_TRUE(shown(w));
        if (list) {
            ASSERT_GE(list->count(), 2);
            EXPECT_EQ(list->currentIndex(), before + 1);
        } else {
            EXPECT_EQ(picked, "First");
        }
        if (row.chosen) {
            EXPECT_TRUE(row.chosen(w));
        }

        // Escape with nothing open closes the window, as it always did.
        w->activateWindow();
        keyboard(w, Qt::Key_Escape);
        EXPECT_FALSE(shown(w));
        settle();
    }
    // Configure was cancelled: the encoder choice made in it was never saved.
    EXPECT_EQ(EncodeOutputMode, encodeOutputMode);
    EXPECT_NE(encodeOutputMode, 3); // the choice made (both files) was another
    EXPECT_EQ(errorBoxes(), 0);
    Forms::unload<frmPlay>();
}

TEST_F(WindowKeys, FixedSizeWindowsAskForNoMaximizeAndDialogsStandByTheirWindow)
{
    injectAudioDisc();
    frmMain& m = loadMain();
    m.Show();
    // Under an X server (the xcb platform) the hints are also read as the server holds them.
    const bool onX = QGuiApplication::platformName() == QLatin1String("xcb");
    const std::pair<const char*, std::function<Form*()>> windows[] = {
        {"main", [&m] { return &m; }},
        {"play", [] { return &Forms::get<frmPlay>(); }},
        {"songs", [] { return &Forms::get<frmSongs>(); }},
        {"cd", [] { return &Forms::get<frmCD>(); }},
        {"wavtomp3", [] { return &Forms::get<frmWAVToMP3>(); }},
        {"mp3towav", [] { return &Forms::get<frmMP3ToWAV>(); }},
        {"burner", [] { return &Forms::get<frmBurner>(); }},
        {"about", [] { return &Forms::get<frmAbout>(); }},
        {"movestatus", [] { return &Forms::get<frmMoveStatus>(); }},
        {"progwavtomp3", [] { return &Forms::get<frmProgWAVToMP3>(); }},
        {"progmp3towav", [] { return &Forms::get<frmProgMP3ToWAV>(); }},
        {"cdrip", [] { return &Forms::get<frmCDRip>(); }},
        {"cddbstatus", [] { return &Forms::get<frmCDDBStatus>(); }},
        {"progburn", [] { return &Forms::get<frmProgBurn>(); }},
        {"convertchoice", [] { return &Forms::get<frmConvertChoice>(); }},
        {"options", [] { return &Forms::get<frmOptions>(); }},
        {"skins", [] { return &Forms::get<frmSkinDir>(); }},
        {"edit", [] { return &Forms::get<frmEdit>(); }},
        {"playlistpic", [] { return &Forms::get<frmPlayListPic>(); }},
        {"burntocdinfo", [] { return &Forms::get<frmBurnToCDInfo>(); }},
    };
    // The dialogs: typed as dialogs, with no minimize or maximize, transient for the window
    // they were opened over.
    const QStringList dialogs = {"options", "skins", "edit", "playlistpic", "burntocdinfo", "convertchoice"};
    int fixedSeen = 0;
    for (const auto& [name, open] : windows) {
        SCOPED_TRACE(name);
        Form* w = open();
        ASSERT_NE(w, nullptr);
        w->Show();
        QCoreApplication::processEvents();
        ASSERT_NE(w->windowHandle(), nullptr);
        // What Qt hands the window system: the flags of the native window.
        const Qt::WindowFlags flags = w->windowHandle()->flags();
        const XHints x = onX ? xHintsOf(w->winId()) : XHints{};
        EXPECT_EQ(x.read, onX);
        if (w->minimumSize() == w->maximumSize()) {
            ++fixedSeen;
            EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
            if (onX) {
                EXPECT_FALSE(x.maximize);
            }
        }
        if (dialogs.contains(QString::fromLatin1(name))) {
            EXPECT_EQ(w->windowHandle()->type(), Qt::Dialog);
            EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
            EXPECT_EQ(w->windowHandle()->transientParent(), m.windowHandle());
            if (onX) {
                EXPECT_EQ(x.transientFor, m.winId());
            }
        }
        if (w != &m)
            w->hide();
    }
    EXPECT_GE(fixedSeen, 15);
}
