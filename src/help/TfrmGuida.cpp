/*
 * Lays out the help window, fills it with the topic it is given and points its link at the PDF
 * guide.
 */
#include "help/TfrmGuida.h"

#include "help/HelpTopics.h"

TfrmGuida::TfrmGuida(Program& app)
    : LinkWindow(app, QStringLiteral("frmGuida"),
                 QStringLiteral(" Guida all'utilizzo del software")) {
    // Stands in until showTopic sets a topic's title.
    lblTitolo.setText(QStringLiteral("Argomento della guida."));
    lblTitolo.setColor(0xDC143C); // crimson
    txtGuida.setReadOnly(true);
    lnkWeb.setText(QStringLiteral("Visualizza guida in formato PDF"));
    // Works here because the base constructor has already set the link's handlers.
    bindLinkIcon(imgPDF);
    for (ui::Control* c : std::initializer_list<ui::Control*>{&imgLogo, &lblTitolo, &txtGuida,
                                                              &imgPDF, &lnkWeb, &btnChiudi})
        add(*c);
}

void TfrmGuida::showTopic(const HelpTopic& topic) {
    lblTitolo.setText(topic.title);
    txtGuida.setText(topic.text());
}

QString TfrmGuida::linkTarget() const {
    return QLatin1Char('"') + app().guidePath() + QLatin1Char('"');
}
