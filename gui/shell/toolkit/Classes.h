#pragma once
// The component model of the toolkit: objects, components with owner and name, event types,
// string lists and key codes.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QObject;

namespace tk
{

class TObject
{
public:
    virtual ~TObject() = default;
};

using WORD = std::uint16_t;

enum TShiftFlag {
    ssShift = 1,
    ssAlt = 2,
    ssCtrl = 4,
    ssLeft = 8,
    ssRight = 16,
    ssMiddle = 32,
    ssDouble = 64
};
using TShiftState = int;
enum TMouseButton { mbLeft, mbRight, mbMiddle };

struct TPoint {
    int X = 0;
    int Y = 0;
};
struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
};

// Key codes of the virtual-key table: letters and digits are their upper-case ASCII codes.
enum : WORD {
    VK_BACK = 8,
    VK_TAB = 9,
    VK_RETURN = 13,
    VK_SHIFT = 16,
    VK_CONTROL = 17,
    VK_MENU = 18,
    VK_ESCAPE = 27,
    VK_SPACE = 32,
    VK_PRIOR = 33,
    VK_NEXT = 34,
    VK_END = 35,
    VK_HOME = 36,
    VK_LEFT = 37,
    VK_UP = 38,
    VK_RIGHT = 39,
    VK_DOWN = 40,
    VK_INSERT = 45,
    VK_DELETE = 46,
    VK_F1 = 112,
};

// Event handlers are assigned, never added: assigning a handler twice leaves one.
using TNotifyEvent = std::function<void(TObject* Sender)>;
using TMouseEvent =
    std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
using TKeyEvent = std::function<void(TObject* Sender, WORD& Key, TShiftState Shift)>;
using TMouseWheelEvent = std::function<void(TObject* Sender, TShiftState Shift, int WheelDelta,
                                            TPoint MousePos, bool& Handled)>;
using TMouseWheelUpDownEvent =
    std::function<void(TObject* Sender, TShiftState Shift, TPoint MousePos, bool& Handled)>;

// A component: a name, a designer class name and an owner. Lifetime follows the owner (or, for
// controls, the parent) through the window system's object tree; the owner lists what it owns
// so that components can be found by owner-qualified name.
class TComponent : public TObject
{
public:
    explicit TComponent(TComponent* owner, std::string className = "TComponent");
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    const std::string& Name() const { return m_name; }
    virtual void SetName(const std::string& name);
    const std::string& ClassName() const { return m_className; }
    TComponent* Owner() const { return m_owner; }
    int ComponentCount() const { return static_cast<int>(m_components.size()); }
    TComponent* Components(int index) const { return m_components.at(index); }
    TComponent* FindComponent(const std::string& name) const;

    int Tag = 0;

    // The window-system object behind the component, if any.
    virtual QObject* Object() { return nullptr; }

protected:
    void SetClassName(std::string className) { m_className = std::move(className); }
    // Components that no window-system object tree holds (menus, timers, dialogs) are destroyed
    // by their owner.
    void DeleteWithOwner() { m_deleteWithOwner = true; }
    // Destroys the owned components that go with their owner and forgets the others.
    void DestroyComponents();

private:
    bool m_deleteWithOwner = false;
    std::string m_name;
    std::string m_className;
    TComponent* m_owner = nullptr;
    std::vector<TComponent*> m_components;
};

// A list of texts, each with an integer beside it (the object slot of the list).
class TStrings
{
public:
    virtual ~TStrings() = default;
    virtual int Count() const = 0;
    virtual std::string Strings(int index) const = 0;
    virtual void Insert(int index, const std::string& text, std::intptr_t object = 0) = 0;
    virtual void Delete(int index) = 0;
    virtual void Clear() = 0;
    virtual std::intptr_t Objects(int index) const = 0;
    virtual void SetObject(int index, std::intptr_t object) = 0;
    virtual void SetString(int index, const std::string& text);

    int Add(const std::string& text, std::intptr_t object = 0);
    int IndexOf(const std::string& text) const;
    std::string operator[](int index) const { return Strings(index); }
    // The lines joined, each followed by a line feed.
    std::string Text() const;
    void SetText(const std::string& text);
    void Assign(const TStrings& other);
};

// The plain list; Changed runs after every change.
class TStringList : public TStrings
{
public:
    int Count() const override { return static_cast<int>(m_items.size()); }
    std::string Strings(int index) const override;
    void Insert(int index, const std::string& text, std::intptr_t object = 0) override;
    void Delete(int index) override;
    void Clear() override;
    std::intptr_t Objects(int index) const override;
    void SetObject(int index, std::intptr_t object) override;
    void SetString(int index, const std::string& text) override;

    std::function<void()> Changed;

private:
    void Notify()
    {
        if (Changed)
            Changed();
    }
    std::vector<std::pair<std::string, std::intptr_t>> m_items;
};

} // namespace tk
