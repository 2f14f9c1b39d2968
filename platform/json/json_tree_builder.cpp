/*
 * Grows a JSON tree from parser events, keeping the open containers on stack_. place() stores each
 * value as the root, at the end of the open array, or in slot_, which key() must have set just
 * before. Pointers on the stack stay valid because only the innermost container grows.
 */
#include "platform/json/json_tree_builder.h"

#include <utility>

namespace {

// Small objects are searched directly; a hash pays off only beyond a few keys.
constexpr std::size_t kDirectSearchKeys = 16;

} // namespace

JsonTreeBuilder::JsonTreeBuilder(int maxDepth, Duplicates duplicates)
    : maxDepth_(maxDepth), duplicates_(duplicates) {
}

// Keeps the first reason, and returns false so that callers can return the call itself.
bool JsonTreeBuilder::fail(std::string reason) {
    if (error_.empty()) {
        error_ = std::move(reason);
    }
    return false;
}

JsonTreeBuilder::Json *JsonTreeBuilder::place(Json value) {
    if (stack_.empty()) {
        root_ = std::move(value);
        return &root_;
    }
    Json &parent = *stack_.back().container;
    if (parent.is_array()) {
        auto &elements = parent.get_ref<Json::array_t &>();
        elements.push_back(std::move(value));
        return &elements.back();
    }
    *slot_ = std::move(value);
    return slot_;
}

bool JsonTreeBuilder::value(Json value) {
    place(std::move(value));
    return true;
}

bool JsonTreeBuilder::openObject() {
    // Checked before placing: with a limit of 512, the 513th open container is refused.
    if (stack_.size() >= static_cast<std::size_t>(maxDepth_)) {
        return fail("nesting deeper than " + std::to_string(maxDepth_) + " levels");
    }
    stack_.push_back(Frame{place(Json::object()), {}});
    return true;
}

bool JsonTreeBuilder::openArray() {
    if (stack_.size() >= static_cast<std::size_t>(maxDepth_)) {
        return fail("nesting deeper than " + std::to_string(maxDepth_) + " levels");
    }
    stack_.push_back(Frame{place(Json::array()), {}});
    return true;
}

bool JsonTreeBuilder::key(std::string &name) {
    Frame &frame = stack_.back();
    // The map's own look-up and emplace search every earlier key; its vector is used directly.
    auto &members =
        static_cast<Json::object_t::Container &>(frame.container->get_ref<Json::object_t &>());
    // The size stands for "not found".
    std::size_t found = members.size();
    if (members.size() < kDirectSearchKeys) {
        for (std::size_t i = 0; i < members.size(); ++i) {
            if (members[i].first == name) {
                found = i;
                break;
            }
        }
    } else {
        // Built once from the members so far, then kept in step by each new key.
        if (frame.keys.empty()) {
            for (std::size_t i = 0; i < members.size(); ++i) {
                frame.keys.emplace(members[i].first, i);
            }
        }
        if (const auto it = frame.keys.find(name); it != frame.keys.end()) {
            found = it->second;
        }
    }
    if (found < members.size()) {
        if (duplicates_ == Duplicates::Refuse) {
            return fail("duplicate map key");
        }
        slot_ = &members[found].second;
        return true;
    }
    // Has to precede the append: the size is still the new member's index, and name has not been
    // moved away.
    if (!frame.keys.empty()) {
        frame.keys.emplace(name, members.size());
    }
    members.emplace_back(std::move(name), nullptr);
    // Taken after the append, which may move the members.
    slot_ = &members.back().second;
    return true;
}

bool JsonTreeBuilder::close() {
    stack_.pop_back();
    return true;
}
