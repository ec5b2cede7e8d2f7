/*
 * Gets the desktop from Application, which the header only forward-declares.
 */
#include "app/Window.h"

#include "app/Application.h"

ui::Desktop& Window::desktop() const {
    return app_.desktop();
}
