#pragma once

#include <functional>
#include <map>

namespace ui {

// A list of callbacks that a model calls when it changes. Views subscribe to keep the
// screen in step with the model; the window logic uses the named handler hooks instead.
class Signal {
public:
    using Slot = std::function<void()>;

    int connect(Slot slot) {
        slots_.emplace(++last_, std::move(slot));
        return last_;
    }
    void disconnect(int id) { slots_.erase(id); }
    void fire() const {
        // A slot may disconnect itself (a view closing): iterate over a copy.
        auto copy = slots_;
        for (auto& [id, slot] : copy)
            slot();
    }

private:
    std::map<int, Slot> slots_;
    int last_ = 0;
};

} // namespace ui
