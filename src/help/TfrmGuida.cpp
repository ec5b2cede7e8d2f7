#include "help/TfrmGuida.h"

#include "app/Application.h"
#include "help/HelpTopics.h"
#include "help/TMisc.h"

TfrmGuida::TfrmGuida(Application& app)
    : Window(app, QStringLiteral("frmGuida"), QStringLiteral(" Guida all'utilizzo del software")) {
    lblTitolo.setText(QStringLiteral("Argomento della guida."));
    lblTitolo.setColor(0xDC143C);
    txtGuida.setReadOnly(true);
    lnkWeb.setText(QStringLiteral("Visualizza guida in formato PDF"));
    BindLink(
        lnkWeb, imgPDF, [this] { lnkWebClick(); }, [this] { lnkWebMouseDown(); },
        [this] { lnkWebMouseUp(); });
    btnChiudi.onClick = [this] { btnChiudiClick(); };
    for (ui::Control* c : std::initializer_list<ui::Control*>{&imgLogo, &lblTitolo, &txtGuida,
                                                              &imgPDF, &lnkWeb, &btnChiudi})
        add(*c);
}

void TfrmGuida::showTopic(const HelpTopic& topic) {
    lblTitolo.setText(topic.title);
    txtGuida.setText(topic.text());
}

void TfrmGuida::btnChiudiClick() {
    close();
}

void TfrmGuida::lnkWebClick() {
    lnkWeb.setColor(kLinkColor);
    TMisc::Open(desktop(),
                QLatin1Char('"') + app().filePath(QStringLiteral("Guida.pdf")) + QLatin1Char('"'));
}

void TfrmGuida::lnkWebMouseDown() {
    lnkWeb.setColor(kLinkPressedColor);
}
void TfrmGuida::lnkWebMouseUp() {
    lnkWeb.setColor(kLinkColor);
}
