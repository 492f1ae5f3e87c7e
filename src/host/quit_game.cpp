/*
 * Forwards a script's quit request to engine::Application::Quit without an exit code, through one
 * reflected static method.
 */
#include "host/quit_game.h"

#include "engine/core/application.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(QuitGame, "Kelmora.QuitGame")

void QuitGame::Quit() { engine::Application::Quit(); }

void QuitGame::Reflect(engine::ClassBuilder<QuitGame>& c) { c.StaticMethod("Quit", &QuitGame::Quit); }

}  // namespace Kelmora
