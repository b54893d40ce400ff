#pragma once

#include <string>

#include "engine/lua/LuaState.h"
#include "engine/lua/LuaTable.h"

class GameLua;
class LuaApi;

// The scripts' functions on the frame and its input: the game timer, the
// exit request, zoom steps, text fields, the debug console, motion, the
// mouse and the window, and the update switch.
// Every name is published; a function whose body is not built yet raises
// "NAME is not built yet" into the calling script.
class UpdateInputApi {
public:
    explicit UpdateInputApi(GameLua& gameLua) : m_gameLua(gameLua) {}

    // Adds this concern's functions under their registration numbers.
    void describe(LuaApi& api);

    void resetTimer();
    int getGameTimer();
    void requestExit();
    void createTextInputField(std::string);
    void removeTextInputField(std::string);
    void activateTextInputField(std::string, std::string);
    void deactivateTextInputField(std::string);
    void toggleZoomSteps(float, float, float);
    void setAccelerometerActive(bool);
    void activateDebugConsole(std::string);
    void deactivateDebugConsole();
    void captureMouse(bool);
    bool isMouseCaptured();
    void setFullScreenMode(bool);
    void setResolution(float, float);
    bool isInFullScreenMode();
    std::string getClipboardText();
    bool setMousePosition(float, float);
    void enableMotion(bool);
    bool isMotionEnabled();
    void setUpdating(bool);

private:
    GameLua& m_gameLua;
};
