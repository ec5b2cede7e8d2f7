#pragma once

#include "help/LinkWindow.h"

struct HelpTopic;

// The help window: one topic's title and text, and the link to the full PDF guide.
class TfrmGuida : public LinkWindow {
public:
    explicit TfrmGuida(Program& app);

    ui::Image imgLogo{"imgLogo"};
    ui::Label lblTitolo{"lblTitolo"};
    ui::Edit txtGuida{"txtGuida"};
    ui::Image imgPDF{"imgPDF"};

    // Puts a topic's title and text into the window.
    void showTopic(const HelpTopic& topic);

    // The guide in the program folder, quoted: the folder's path may hold blanks.
    QString linkTarget() const override;
};
