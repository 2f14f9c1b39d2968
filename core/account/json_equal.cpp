/*
 * Walks two JSON trees in step, with a work list of pointer pairs in place of recursion. Each pair
 * taken off the list either ends the comparison with false or adds its children as new pairs; an
 * empty list means that no difference was found. The pointers refer into both arguments, which are
 * not copied.
 */
#include "core/account/json_equal.h"

#include <utility>
#include <vector>

bool jsonEqual(const nlohmann::ordered_json &a, const nlohmann::ordered_json &b) {
    using Json = nlohmann::ordered_json;
    std::vector<std::pair<const Json *, const Json *>> work{{&a, &b}};
    while (!work.empty()) {
        const auto [left, right] = work.back();
        work.pop_back();
        if (left->is_object() && right->is_object()) {
            // Object keys are unique, so equal sizes plus every left key found on the right prove
            // that the key sets match; the right side needs no pass of its own.
            if (left->size() != right->size()) {
                return false;
            }
            for (auto it = left->begin(); it != left->end(); ++it) {
                const auto other = right->find(it.key());
                if (other == right->end()) {
                    return false;
                }
                work.emplace_back(&it.value(), &*other);
            }
        } else if (left->is_array() && right->is_array()) {
            if (left->size() != right->size()) {
                return false;
            }
            for (std::size_t i = 0; i < left->size(); ++i) {
                work.emplace_back(&(*left)[i], &(*right)[i]);
            }
        } else if (left->is_structured() || right->is_structured() || *left != *right) {
            // An object against a list, a container against a scalar, or two scalars that differ
            // (nlohmann compares integers, unsigned and reals by numeric value).
            return false;
        }
    }
    return true;
}
