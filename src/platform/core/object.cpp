/*
 * Gives each object a fresh handle and an id counting up from 1, then empties the handle on
 * destruction.
 */
#include "platform/core/object.h"

#include <atomic>

namespace zel {

namespace {
std::atomic<uint64_t> nextId{1};
}

Object::Object() : handle_(std::make_shared<detail::Handle>()), id_(nextId++) { handle_->target = this; }

Object::~Object() { handle_->target = nullptr; }

}  // namespace zel
