#pragma once

#include "engine/lang/Object.h"

namespace lua {

class LuaState;

// Keeps a script function alive through a registry reference. To call it,
// push it, push the arguments and use LuaState::call.
class LuaFunction : public lang::Object {
public:
    LuaFunction() = default;
    // Requires a function at index.
    LuaFunction(LuaState* state, int index);
    LuaFunction(const LuaFunction& other);
    LuaFunction(LuaFunction&& other) noexcept;
    LuaFunction& operator=(const LuaFunction& other);
    LuaFunction& operator=(LuaFunction&& other) noexcept;
    ~LuaFunction() override;

    void swap(LuaFunction& other) noexcept;
    // Pushes the function; nil when the handle holds none.
    void push() const;

    LuaState* getState() const { return state; }
    int getRef() const { return ref; }

private:
    friend class LuaState;
    void adopt(LuaState* newState, int newRef);

    LuaState* state = nullptr;
    int ref = -1;
};

}  // namespace lua
