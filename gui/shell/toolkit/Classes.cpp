/*
 * Implements component ownership and the string lists. A component registers with its owner when
 * built and unregisters when destroyed; an owner's destruction deletes the children marked to go
 * with it and detaches the rest. TStrings builds Add, IndexOf, Text, SetText and Assign on its
 * virtual primitives. TStringList stores text and integer pairs in a vector and calls Changed
 * after each change except SetObject.
 */
#include "gui/shell/toolkit/Classes.h"

#include <algorithm>
#include <stdexcept>

namespace tk
{

TComponent::TComponent(TComponent* owner, std::string className)
    : m_className(std::move(className)), m_owner(owner)
{
    // Registration order is kept: FindComponent returns the earliest match and DestroyComponents
    // works from the end.
    if (m_owner)
        m_owner->m_components.push_back(this);
}

TComponent::~TComponent()
{
    if (m_owner) {
        auto& list = m_owner->m_components;
        // Leaves the owner's list before the children go, so the owner never holds a pointer to a
        // destroyed component.
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    DestroyComponents();
}

void TComponent::DestroyComponents()
{
    // Components without an object tree go with their owner (each removes itself from the list
    // as it goes); the others are destroyed by the object tree after this and must not report
    // back.
    while (!m_components.empty()) {
        TComponent* c = m_components.back();
        // delete runs the child's destructor, which erases it from this list because its owner is
        // this, so the loop advances. Kept children are popped here with their owner cleared, so
        // their later destruction leaves this list alone.
        if (c->m_deleteWithOwner) {
            delete c;
        } else {
            c->m_owner = nullptr;
            m_components.pop_back();
        }
    }
}

void TComponent::SetName(const std::string& name)
{
    // No uniqueness check; with duplicate names FindComponent returns the first registered.
    m_name = name;
}

TComponent* TComponent::FindComponent(const std::string& name) const
{
    // Searches direct children only.
    for (TComponent* c : m_components)
        if (c->m_name == name)
            return c;
    return nullptr;
}

void TStrings::SetString(int index, const std::string& text)
{
    const std::intptr_t object = Objects(index);
    // Delete then Insert keeps the object beside the text.
    Delete(index);
    Insert(index, text, object);
}

int TStrings::Add(const std::string& text, std::intptr_t object)
{
    const int index = Count();
    Insert(index, text, object);
    return index;
}

int TStrings::IndexOf(const std::string& text) const
{
    for (int i = 0; i < Count(); ++i)
        if (Strings(i) == text)
            return i;
    return -1;
}

std::string TStrings::Text() const
{
    std::string text;
    for (int i = 0; i < Count(); ++i)
        text += Strings(i) + "\n";
    return text;
}

void TStrings::SetText(const std::string& text)
{
    Clear();
    std::size_t start = 0;
    // Splits on line feeds and drops one carriage return per line. A final line feed adds no empty
    // line: "a\nb\n" gives two lines, "a\n\nb" three with an empty middle. Empty text just clears.
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        Add(line);
        start = end + 1;
    }
}

void TStrings::Assign(const TStrings& other)
{
    // Without this check, Clear would empty the source before copying.
    if (&other == this)
        return;
    Clear();
    for (int i = 0; i < other.Count(); ++i)
        Add(other.Strings(i), other.Objects(i));
}

std::string TStringList::Strings(int index) const
{
    return m_items.at(index).first;
}

void TStringList::Insert(int index, const std::string& text, std::intptr_t object)
{
    // index == Count appends; a bad index throws before any change or notification.
    if (index < 0 || index > Count())
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    m_items.insert(m_items.begin() + index, {text, object});
    Notify();
}

void TStringList::Delete(int index)
{
    if (index < 0 || index >= Count())
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    m_items.erase(m_items.begin() + index);
    Notify();
}

void TStringList::Clear()
{
    m_items.clear();
    Notify();
}

std::intptr_t TStringList::Objects(int index) const
{
    return m_items.at(index).second;
}

void TStringList::SetObject(int index, std::intptr_t object)
{
    // Changes the object without calling Changed.
    m_items.at(index).second = object;
}

void TStringList::SetString(int index, const std::string& text)
{
    m_items.at(index).first = text;
    Notify();
}

} // namespace tk
