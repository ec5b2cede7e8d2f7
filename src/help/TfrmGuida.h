#pragma once

#include "app/Window.h"

struct HelpTopic;

// The help window: one topic's title and text, and the link to the full PDF guide.
class TfrmGuida : public Window {
public:
    explicit TfrmGuida(Application& app);

    ui::Image imgLogo{"imgLogo"};
    ui::Label lblTitolo{"lblTitolo"};
    ui::Edit txtGuida{"txtGuida"};
    ui::Image imgPDF{"imgPDF"};
    ui::Label lnkWeb{"lnkWeb"};
    ui::Button btnChiudi{"btnChiudi", "Chiudi"};

    // Puts a topic's title and text into the window.
    void showTopic(const HelpTopic& topic);

    void btnChiudiClick();
    void lnkWebClick();
    void lnkWebMouseDown();
    void lnkWebMouseUp();
};
