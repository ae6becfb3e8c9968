#pragma once
// The members of a JSON object in the order they were added: the object type behind Json.
//
// A vector of (key, value) pairs whose key is not const, so that a pair moves without throwing.
// With a const key the pair's move constructor would copy the key and may throw, and a vector
// that grows copies such elements instead of moving them: every earlier member's value, with
// everything nested in it, was copied (recursively) each time an object grew. Keys are unique;
// code outside this class does not rename a member in place.

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace qm {

// Key and T as the JSON library passes them; the comparator and allocator it also passes are
// not used (members are compared with ==, in order).
template <class Key, class T, class... Unused>
class JsonMembers : public std::vector<std::pair<Key, T>> {
public:
    using Container = std::vector<std::pair<Key, T>>;
    using key_type = Key;
    using mapped_type = T;
    using value_type = typename Container::value_type;
    using size_type = typename Container::size_type;
    using iterator = typename Container::iterator;
    using const_iterator = typename Container::const_iterator;
    using key_compare = std::equal_to<>;

    JsonMembers() noexcept = default;
    template <class InputIt>
    JsonMembers(InputIt first, InputIt last) : Container(first, last) {}
    JsonMembers(std::initializer_list<value_type> members) : Container(members) {}

    template <class K>
    iterator find(const K& key) {
        return std::find_if(this->begin(), this->end(),
                            [&](const value_type& member) { return member.first == key; });
    }
    template <class K>
    const_iterator find(const K& key) const {
        return std::find_if(this->begin(), this->end(),
                            [&](const value_type& member) { return member.first == key; });
    }
    template <class K>
    size_type count(const K& key) const {
        return find(key) == this->end() ? 0 : 1;
    }

    // Adds the member unless the key is there already (then nothing changes).
    template <class K, class... V>
    std::pair<iterator, bool> emplace(K&& key, V&&... value) {
        if (const auto it = find(key); it != this->end()) {
            return {it, false};
        }
        Container::emplace_back(std::piecewise_construct,
                                std::forward_as_tuple(std::forward<K>(key)),
                                std::forward_as_tuple(std::forward<V>(value)...));
        return {std::prev(this->end()), true};
    }

    template <class K>
    T& operator[](K&& key) {
        return emplace(std::forward<K>(key)).first->second;
    }
    template <class K>
    const T& operator[](const K& key) const {
        return at(key);
    }

    template <class K>
    T& at(const K& key) {
        const auto it = find(key);
        if (it == this->end()) {
            throw std::out_of_range("key not found");
        }
        return it->second;
    }
    template <class K>
    const T& at(const K& key) const {
        const auto it = find(key);
        if (it == this->end()) {
            throw std::out_of_range("key not found");
        }
        return it->second;
    }

    template <class K>
    requires(!std::is_convertible_v<const K&, const_iterator>) size_type erase(const K& key) {
        const auto it = find(key);
        if (it == this->end()) {
            return 0;
        }
        Container::erase(it);
        return 1;
    }
    iterator erase(iterator position) { return Container::erase(position); }
    iterator erase(const_iterator position) { return Container::erase(position); }
    iterator erase(iterator first, iterator last) { return Container::erase(first, last); }
    iterator erase(const_iterator first, const_iterator last) {
        return Container::erase(first, last);
    }

    std::pair<iterator, bool> insert(value_type&& member) {
        return emplace(std::move(member.first), std::move(member.second));
    }
    std::pair<iterator, bool> insert(const value_type& member) {
        return emplace(member.first, member.second);
    }
    template <class InputIt>
    void insert(InputIt first, InputIt last) {
        for (; first != last; ++first) {
            insert(*first);
        }
    }
};

}  // namespace qm
