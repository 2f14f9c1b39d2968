#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

/// Builds a document from a parser's events without recursion. Nesting is bounded, and each open
/// object finds its earlier keys through a hash once it grows, so decoding an object of n keys
/// costs O(n) rather than the O(n²) of the ordered map's own look-up.
class JsonTreeBuilder {
public:
    using Json = nlohmann::ordered_json;

    /// What a key that the object already holds does.
    enum class Duplicates {
        Replace, ///< The later value replaces the earlier one in its place (as nlohmann does).
        Refuse,  ///< The document is refused.
    };

    JsonTreeBuilder(int maxDepth, Duplicates duplicates);

    // Each returns false, with error() set, when the document is refused.
    bool value(Json value);
    bool openObject();
    bool openArray();
    bool key(std::string &name);
    bool close();

    [[nodiscard]] const std::string &error() const { return error_; }
    bool fail(std::string reason);
    [[nodiscard]] Json take() { return std::move(root_); }

private:
    struct Frame {
        Json *container;
        std::unordered_map<std::string, std::size_t> keys;
    };

    Json *place(Json value);

    int maxDepth_;
    Duplicates duplicates_;
    Json root_;
    std::vector<Frame> stack_;
    Json *slot_ = nullptr;
    std::string error_;
};
