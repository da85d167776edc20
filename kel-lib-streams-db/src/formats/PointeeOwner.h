#pragma once
// The owner of the objects behind the raw pointers of a container, for the parsers and the super
// parser, which hand such containers out through their interfaces.
#include <memory>
#include <type_traits>
#include <utility>

namespace lm_detail
{
template <typename T>
T*& Pointee(T*& element)
{
    return element;
}
template <typename K, typename T>
T*& Pointee(std::pair<const K, T*>& entry)
{
    return entry.second;
}
} // namespace lm_detail

// Owns the objects behind the raw pointers of a container that an interface hands out and that
// callers may fill directly: each goes once, with the owner, and the container is left empty.
template <typename Container>
class CPointeeOwner
{
public:
    explicit CPointeeOwner(Container& container) : container_(container) {}
    ~CPointeeOwner()
    {
        for (auto& element : container_)
        {
            auto*& pointer = lm_detail::Pointee(element);
            const std::unique_ptr<std::remove_reference_t<decltype(*pointer)>> gone(std::exchange(pointer, nullptr));
        }
        container_.clear();
    }
    CPointeeOwner(const CPointeeOwner&) = delete;
    CPointeeOwner& operator=(const CPointeeOwner&) = delete;

private:
    Container& container_;
};
