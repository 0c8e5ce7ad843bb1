#pragma once
// The devices under the runtime's models: a window with a renderer, audio and input devices.
// Headless runs have none; the windowed build registers a factory at start-up.
#include <functional>
#include <memory>
#include <string>

namespace zel {

struct Options;
class World;

class Presentation {
public:
    virtual ~Presentation() = default;
    virtual bool open(const Options& options, std::string& why) = 0;
    // Step 1 of the frame: feeds device input into the input and UI models.
    virtual void pollInput(World& world) = 0;
    virtual bool closeRequested() const = 0;
    // Step 7: draws cameras, UI and the GUI pass, then shows the frame.
    virtual void render(World& world) = 0;
    virtual bool screenshot(const std::string& file, std::string& why) = 0;
};

using PresentationFactory = std::function<std::unique_ptr<Presentation>()>;
void setPresentationFactory(PresentationFactory f);
const PresentationFactory& presentationFactory();

}  // namespace zel
