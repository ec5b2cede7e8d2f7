/*
 * Drives the start screen and the windows reached from it by simulated clicks, with a fake desktop
 * in place of the real one. The fixture builds a whole Application over a temporary folder and
 * shows the start screen; the tests then check which windows are visible and what the desktop
 * recorded: modal captions, opened targets, questions and terminations. Dialogs opened from the
 * start screen are reached through the desktop's onModal callback while they are up. Two plain
 * tests, on the site caption and on TMisc::Open, need no Application.
 */
#include "FakeDesktop.h"
#include "TempFolder.h"

#include "app/TfrmAvvio.h"
#include "app/TfrmCambiaPassword.h"
#include "app/TfrmPassword.h"
#include "app/TfrmSplash.h"
#include "card/TfrmAllegaCartella.h"
#include "card/TfrmGiacenza.h"
#include "card/TfrmMagazzino.h"
#include "export/TfrmExpMagazzino.h"
#include "help/TMisc.h"
#include "help/TfrmGuida.h"
#include "help/TfrmInfo.h"
#include "lists/TfrmMenuRiepilogo.h"
#include "lists/TfrmRiepilogo.h"
#include "lists/TfrmSottoscorta.h"
#include "lists/TfrmTrovaMagazzino.h"
#include "root/Application.h"

#include <QUrl>

#include <gtest/gtest.h>

namespace {

class StartScreenTest : public ::testing::Test {
protected:
    StartScreenTest() : app(desktop, folder.path(), folder.path()), avvio(app.frmAvvio()) {
        avvio.show();
    }

    // Members are built in this order and destroyed in reverse: app takes the folder and the
    // desktop, and avvio refers to a screen obtained from app, so each must stay below what it
    // uses.
    TempFolder folder;
    FakeDesktop desktop;
    Application app;
    TfrmAvvio& avvio;
};

// The five screens live as long as the program; every dialog is made where it is opened,
// as these are.
TEST_F(StartScreenTest, FourteenWindowsWithTheirCaptions) {
    TfrmSplash splash(app);
    TfrmGuida guida(app);
    TfrmInfo info(app);
    TfrmRiepilogo riepilogo(app, app.frmMenuRiepilogo().choice());
    TfrmGiacenza giacenza(app);
    TfrmAllegaCartella allega(app);
    TfrmSottoscorta sottoscorta(app);
    TfrmExpMagazzino esporta(app);
    TfrmTrovaMagazzino trova(app);
    // A null caption means that the exact text is not compared; the window still goes through the
    // check for its leading blank.
    const std::pair<ui::Form*, const char*> windows[] = {
        {&app.frmPassword(), nullptr}, // its caption names the access step
        {&app.frmAvvio(), " Stockaro"},
        {&splash, nullptr},
        {&guida, " Guida all'utilizzo del software"},
        {&info, " Informazioni su Stockaro"},
        {&app.frmMagazzino(), " Stockaro - Registrazione prodotti"},
        {&riepilogo, " Stockaro - Visualizzazione Inventario"},
        {&giacenza, " Aggiornamento giacenza"},
        {&allega, " Allega file"},
        {&sottoscorta, " Materiali in Esaurimento"},
        {&esporta, " Esporta archivio magazzino in Microsoft Excel"},
        {&trova, " Trova articoli in magazzino"},
        {&app.frmCambiaPassword(), " Modifica Password"},
        {&app.frmMenuRiepilogo(), " Stockaro - Visualizzazione Inventario"},
    };
    for (const auto& [form, caption] : windows) {
        // Every caption begins with one blank.
        EXPECT_TRUE(form->caption().startsWith(QLatin1Char(' ')) &&
                    !form->caption().startsWith(QLatin1String("  ")))
            << form->name().toStdString();
        if (caption) {
            EXPECT_EQ(form->caption(), QString::fromUtf8(caption));
        }
    }
    EXPECT_TRUE(app.frmPassword().caption().startsWith(QLatin1String(" Stockaro - ")));
    EXPECT_TRUE(avvio.visible());
}

TEST_F(StartScreenTest, CardWindowComesAndGoesAndStartsBlankEachTime) {
    // The picture and the button must behave alike. The second pass also proves the reset, since
    // it opens the card after the first pass has left text in it.
    for (ui::Image* entry : {&avvio.imgMagazzino, &avvio.btnMagazzino}) {
        entry->click();
        TfrmMagazzino& card = app.frmMagazzino();
        ASSERT_TRUE(card.visible());
        EXPECT_FALSE(avvio.visible());
        EXPECT_EQ(card.txtCodice.text(), "");
        // Leaves a typed code and a position behind: cmdEsci must hide the card without a
        // question, and the next pass must find txtCodice empty.
        card.txtCodice.setText("typed");
        card.lblPosizione.setText("4");
        card.cmdEsci.click();
        EXPECT_FALSE(card.visible());
        EXPECT_TRUE(avvio.visible());
    }
    EXPECT_TRUE(desktop.questions.empty());
    EXPECT_EQ(desktop.terminations, 0);
}

TEST_F(StartScreenTest, InventorySelectionComesBackToTheStartScreen) {
    avvio.btnInventario.click();
    TfrmMenuRiepilogo& menu = app.frmMenuRiepilogo();
    ASSERT_TRUE(menu.visible());
    EXPECT_FALSE(avvio.visible());
    EXPECT_TRUE(menu.hasFocus(menu.txtTipologia));
    menu.txtTipologia.setText("viti");
    menu.imgEsci.click();
    EXPECT_TRUE(avvio.visible());
    // Reopened through the other entry, the selection must have dropped the "viti" typed before.
    avvio.imgInventario.click();
    EXPECT_EQ(menu.txtTipologia.text(), "");
}

TEST_F(StartScreenTest, ClosingTheStartScreenOrEsciEndsTheProgramWithoutAQuestion) {
    avvio.close();
    // The fake desktop counts terminations and lets the test go on, so both ways out can be tried
    // in turn: 1 after close(), 2 after imgEsci.
    EXPECT_EQ(desktop.terminations, 1);
    avvio.imgEsci.click();
    EXPECT_EQ(desktop.terminations, 2);
    EXPECT_TRUE(desktop.questions.empty());
}

TEST_F(StartScreenTest, DialogsOpenModallyAFreshInstanceEachTime) {
    std::vector<QString> titles;
    // Reads the guide's title while the dialog is open, as the test has no other hold on it. The
    // cast is null for the other two dialogs, so three clicks leave one title.
    desktop.onModal = [&](ui::Form& f) {
        if (auto* g = dynamic_cast<TfrmGuida*>(&f)) titles.push_back(g->lblTitolo.text());
    };
    avvio.imgInfo.click();
    avvio.imgCopyright.click();
    avvio.imgGuida.click();
    ASSERT_EQ(desktop.modalCaptions.size(), 3u);
    EXPECT_EQ(desktop.modalCaptions[0], " Informazioni su Stockaro");
    EXPECT_EQ(desktop.modalCaptions[1], QString::fromUtf8(" Stockaro - © Gli autori di Stockaro"));
    EXPECT_EQ(desktop.modalCaptions[2], " Guida all'utilizzo del software");
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_EQ(titles[0], "Uno sguardo a Stockaro.");
    // Each dialog was closed and went; the start screen stays.
    EXPECT_TRUE(avvio.visible());
}

TEST_F(StartScreenTest, SiteBarOpensTheMakersSite) {
    avvio.imgSito.click();
    ASSERT_EQ(desktop.opened.size(), 1u);
    EXPECT_EQ(desktop.opened[0], MakerWebSite());
}

// The bar names the maker's web address as people read it: no scheme, no lone "/".
TEST(StartScreenSiteBar, CaptionNamesTheAddressWithoutItsScheme) {
    const QString maker =
        QString::fromUtf8("Stockaro è un programma degli autori di Stockaro  —  ");
    const std::pair<const char*, const char*> cases[] = {
        {"https://www.example.org/stockaro", "www.example.org/stockaro"},
        {"http://www.negozio.it/", "www.negozio.it"},
        {"http://www.negozio.it", "www.negozio.it"},
        {"https://negozio.it/programmi/stockaro/", "negozio.it/programmi/stockaro/"},
    };
    for (const auto& [site, shown] : cases)
        EXPECT_EQ(TfrmAvvio::SiteCaption(site), maker + shown) << site;
}

TEST_F(StartScreenTest, SiteBarCarriesTheCaptionOfTheMakersSite) {
    const QString caption = avvio.imgSito.caption();
    EXPECT_TRUE(caption.startsWith(
        QString::fromUtf8("Stockaro è un programma degli autori di Stockaro  —  ")));
    // The expected ending is taken from the address itself, so the test holds when the address
    // changes. The host alone is accepted for an address whose path is a lone "/", which the
    // caption leaves out.
    const QUrl site(MakerWebSite());
    EXPECT_TRUE(caption.endsWith(site.host() + site.path()) || caption.endsWith(site.host()))
        << caption.toStdString();
    EXPECT_FALSE(caption.contains(QLatin1String("://")));
}

TEST_F(StartScreenTest, LinksTurnOrangeWhilePressedAndOpenTheirTarget) {
    const unsigned darkBlue = 0x00008B;
    const unsigned orange = 0xFFA500;
    TfrmSplash splash(app);
    TfrmInfo info(app);
    TfrmGuida guida(app);
    struct Link {
        // References to the dialogs' own controls, so the dialogs must outlive the table.
        ui::Label& text;
        ui::Image& icon;
        QString target;
    };
    const Link links[] = {
        {splash.lnkWeb, splash.imgWeb, MakerWebSite()},
        {info.lnkWeb, info.imgEmail,
         "mailto:" + MakerMail() +
             "?subject=Software Stockaro&body=Salve, desidererei avere le seguenti "
             "informazioni sul software in oggetto:"},
        {guida.lnkWeb, guida.imgPDF, folder.file("Guida.pdf")},
    };
    for (const Link& l : links) {
        EXPECT_EQ(l.text.color(), darkBlue);
        // Pressing the icon colours the text beside it, and letting go without a click restores
        // it.
        l.icon.mouseDown();
        EXPECT_EQ(l.text.color(), orange);
        l.icon.mouseUp();
        EXPECT_EQ(l.text.color(), darkBlue);
        l.text.mouseDown();
        EXPECT_EQ(l.text.color(), orange);
        // No mouseUp() comes before this, so click() itself has to bring the dark blue back.
        l.text.click();
        EXPECT_EQ(l.text.color(), darkBlue);
        // back() on an empty list is undefined, so the test stops here if nothing was opened.
        ASSERT_FALSE(desktop.opened.empty());
        EXPECT_EQ(desktop.opened.back(), l.target);
        l.icon.click();
        EXPECT_EQ(desktop.opened.back(), l.target);
    }
    // Three links, each clicked once on its text and once on its icon, make 6. A higher number
    // would mean that a press or a release had opened the target as well.
    EXPECT_EQ(desktop.opened.size(), 6u);
    EXPECT_EQ(splash.lnkWeb.text(), MakerWebSite());
    EXPECT_EQ(info.lnkWeb.text(), MakerMail());
}

TEST_F(StartScreenTest, SplashAndAboutCloseWithChiudi) {
    // The close button is clicked from inside the modal call, and the form must be hidden before
    // the callback returns.
    desktop.onModal = [](ui::Form& f) {
        if (auto* s = dynamic_cast<TfrmSplash*>(&f)) s->btnChiudi.click();
        if (auto* i = dynamic_cast<TfrmInfo*>(&f)) i->btnChiudi.click();
        EXPECT_FALSE(f.visible());
    };
    avvio.imgCopyright.click();
    avvio.imgInfo.click();
    EXPECT_EQ(desktop.modalCaptions.size(), 2u);
}

TEST(TMiscOpen, StripsOnePairOfEnclosingQuotes) {
    struct Row {
        const char* given;
        const char* opened;
    };
    // Quotes go only as a pair and only once: two at each end leave one at each end, and a quote
    // at the start alone stays.
    const Row rows[] = {
        {"\"/home/anna/Documenti/listino prezzi.pdf\"", "/home/anna/Documenti/listino prezzi.pdf"},
        {"/home/anna/senza virgolette.txt", "/home/anna/senza virgolette.txt"},
        {"https://www.example.org/stockaro", "https://www.example.org/stockaro"},
        {"\"\"doppie\"\"", "\"doppie\""},
        {"\"solo all'inizio", "\"solo all'inizio"},
    };
    FakeDesktop desktop;
    for (const Row& r : rows)
        TMisc::Open(desktop, QString::fromUtf8(r.given));
    // One desktop collects the targets of all rows, so entry i belongs to row i; the sizes must
    // agree before the loop indexes both.
    ASSERT_EQ(desktop.opened.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(desktop.opened[i], QString::fromUtf8(rows[i].opened));
    // Nothing at all to open: the desktop is not bothered.
    TMisc::Open(desktop, "\"\"");
    // A bare pair of quotes leaves an empty text, so the count stays at 5.
    EXPECT_EQ(desktop.opened.size(), std::size(rows));
}

} // namespace
