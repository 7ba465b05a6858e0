#pragma once
// A record's items in their order (its transcript lines, its questions) while a journal is
// folded into them. Each entry finds an item by its key, removes the items of a key, puts
// an item first, after another one, or before the first item of a later time. On a list
// each of these walks the items, and a journal of n entries took time in n² (a minute for
// 60,000 lines, hours for a million); here each takes time in the logarithm of the
// length, and the fold's time grows with its entries.
//
// The items are the nodes of a tree in their order (a treap: priorities drawn from a
// sequence of random numbers whose seed each sequence takes from the system's secure
// generator, so that no order of entries, however it was written, can keep them sorted:
// the tree's depth stays logarithmic, with a probability that leaves no room to doubt,
// whatever order the entries come in; the items come out in the same order whatever the
// priorities were), each node knowing
// the latest time in its subtree, to find the first later item by going down once. A hash
// from key to the first item of that key answers the lookups; items of one key (which only
// a damaged record holds) are chained in their order.
//
// `Traits` gives an item's key (`static const QString& key(const T&)`) and time (`static
// QDateTime at(const T&)`). Times compare as QDateTime does: an invalid one before every
// valid one, valid ones by their instant.
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QRandomGenerator>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace velmo {

template <class T, class Traits>
class KeyedSequence {
public:
    // An item's place, as long as it stays in the sequence; kNone: no item.
    using Handle = qsizetype;
    static constexpr Handle kNone = -1;

    explicit KeyedSequence(QList<T> items) {
        nodes_.reserve(size_t(items.size()));
        for (T& item : items)
            nodes_.push_back(node(std::move(item)));
        // Items of one key, chained in their order; the hash names the first.
        for (Handle i = Handle(nodes_.size()) - 1; i >= 0; --i) {
            Node& n = nodes_[size_t(i)];
            const QString& k = Traits::key(n.item);
            const auto first = first_.find(k);
            if (first != first_.end()) {
                n.nextOfKey = *first;
                *first = i;
            } else {
                first_.insert(k, i);
            }
        }
        build();
    }

    qsizetype size() const { return count_; }

    // The first item of the key in the sequence's order, or kNone.
    Handle find(const QString& key) const { return first_.value(key, kNone); }
    const T& at(Handle h) const { return nodes_[size_t(h)].item; }

    // Removes every item of the key.
    void removeAll(const QString& key) {
        const auto first = first_.constFind(key);
        if (first == first_.cend())
            return;
        Handle h = *first;
        first_.erase(first);
        while (h != kNone) {
            const Handle next = nodes_[size_t(h)].nextOfKey;
            erase(h);
            h = next;
        }
    }

    // Each of these puts an item of a key no item in the sequence has.
    void prepend(T item) {
        const Handle n = make(std::move(item));
        if (root_ == kNone)
            root_ = n;
        else
            attach(n, extreme(root_, true), true);
    }
    void insertAfter(Handle at, T item) {
        const Handle n = make(std::move(item));
        const Handle right = nodes_[size_t(at)].right;
        if (right == kNone)
            attach(n, at, false);
        else
            attach(n, extreme(right, true), true);
    }
    // Before the first item later than it, or last when none is.
    void insertByTime(T item) {
        const Handle later = firstLaterThan(timeOf(Traits::at(item)));
        const Handle n = make(std::move(item));
        if (root_ == kNone) {
            root_ = n;
        } else if (later == kNone) {
            attach(n, extreme(root_, false), false);
        } else {
            const Handle left = nodes_[size_t(later)].left;
            if (left == kNone)
                attach(n, later, true);
            else
                attach(n, extreme(left, false), false);
        }
    }

    // Puts `item`, of the same key, in the place of the one at `at`.
    void replace(Handle at, T item) {
        Node& n = nodes_[size_t(at)];
        n.time = timeOf(Traits::at(item));
        n.item = std::move(item);
        settleFrom(at);
    }

    // The items in order; the sequence is empty after.
    QList<T> take() {
        QList<T> out;
        out.reserve(count_);
        std::vector<Handle> path;
        Handle x = root_;
        while (x != kNone || !path.empty()) {
            while (x != kNone) {
                path.push_back(x);
                x = nodes_[size_t(x)].left;
                ++steps_;
            }
            x = path.back();
            path.pop_back();
            out.append(std::move(nodes_[size_t(x)].item));
            x = nodes_[size_t(x)].right;
        }
        nodes_.clear();
        free_.clear();
        first_.clear();
        root_ = kNone;
        count_ = 0;
        return out;
    }

    // How many times an item was looked at so far: the measure of the work done, which
    // grows with the operations times the logarithm of the length.
    qint64 steps() const { return steps_; }

    // The number of nodes on the longest way from the root down (0 when empty): what each
    // lookup and insertion may walk.
    qsizetype height() const {
        qsizetype deepest = 0;
        std::vector<std::pair<Handle, qsizetype>> stack;
        if (root_ != kNone)
            stack.push_back({root_, 1});
        while (!stack.empty()) {
            const auto [h, depth] = stack.back();
            stack.pop_back();
            deepest = std::max(deepest, depth);
            const Node& n = nodes_[size_t(h)];
            if (n.left != kNone)
                stack.push_back({n.left, depth + 1});
            if (n.right != kNone)
                stack.push_back({n.right, depth + 1});
        }
        return deepest;
    }

    // An item's time as a number that orders as QDateTime does.
    static qint64 timeOf(const QDateTime& at) {
        return at.isValid() ? at.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
    }

private:
    struct Node {
        T item;
        qint64 time = 0;
        qint64 latest = 0;  // the latest time in the subtree
        quint64 priority = 0;
        Handle left = kNone;
        Handle right = kNone;
        Handle parent = kNone;
        Handle nextOfKey = kNone;
    };

    Node node(T item) {
        Node n;
        n.time = timeOf(Traits::at(item));
        n.latest = n.time;
        n.priority = nextPriority();
        n.item = std::move(item);
        return n;
    }

    // splitmix64 from the sequence's secret seed.
    quint64 nextPriority() {
        quint64 z = (seed_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }

    // A node for a new item, its key's only one.
    Handle make(T item) {
        const QString key = Traits::key(item);
        Q_ASSERT(!first_.contains(key));
        Handle h;
        if (!free_.empty()) {
            h = free_.back();
            free_.pop_back();
            nodes_[size_t(h)] = node(std::move(item));
        } else {
            h = Handle(nodes_.size());
            nodes_.push_back(node(std::move(item)));
        }
        first_.insert(key, h);
        ++count_;
        return h;
    }

    // The tree of the items in their order, in one pass: each node's parent is the nearer
    // of the closest nodes of higher priority before and after it.
    void build() {
        count_ = qsizetype(nodes_.size());
        std::vector<Handle> spine;  // the right spine, priorities falling
        for (Handle i = 0; i < Handle(nodes_.size()); ++i) {
            Handle last = kNone;
            while (!spine.empty() && nodes_[size_t(spine.back())].priority < nodes_[size_t(i)].priority) {
                last = spine.back();
                spine.pop_back();
                ++steps_;
            }
            nodes_[size_t(i)].left = last;
            if (last != kNone)
                nodes_[size_t(last)].parent = i;
            if (!spine.empty()) {
                nodes_[size_t(spine.back())].right = i;
                nodes_[size_t(i)].parent = spine.back();
            }
            spine.push_back(i);
        }
        root_ = spine.empty() ? kNone : spine.front();
        // Latest times from the leaves up: children come before their parents in an order
        // by falling depth, which a walk from the root gives reversed.
        std::vector<Handle> order;
        order.reserve(nodes_.size());
        if (root_ != kNone)
            order.push_back(root_);
        for (size_t i = 0; i < order.size(); ++i) {
            const Node& n = nodes_[size_t(order[i])];
            if (n.left != kNone)
                order.push_back(n.left);
            if (n.right != kNone)
                order.push_back(n.right);
        }
        for (auto it = order.rbegin(); it != order.rend(); ++it)
            pull(*it);
    }

    qint64 latestOf(Handle h) const { return h == kNone ? std::numeric_limits<qint64>::min() : nodes_[size_t(h)].latest; }

    void pull(Handle h) {
        Node& n = nodes_[size_t(h)];
        n.latest = std::max({n.time, latestOf(n.left), latestOf(n.right)});
        ++steps_;
    }

    // The first or last node of the subtree at `h`.
    Handle extreme(Handle h, bool first) {
        for (;;) {
            ++steps_;
            const Handle next = first ? nodes_[size_t(h)].left : nodes_[size_t(h)].right;
            if (next == kNone)
                return h;
            h = next;
        }
    }

    Handle firstLaterThan(qint64 time) {
        Handle h = root_;
        while (h != kNone) {
            ++steps_;
            const Node& n = nodes_[size_t(h)];
            if (latestOf(n.left) > time)
                h = n.left;
            else if (n.time > time)
                return h;
            else if (latestOf(n.right) > time)
                h = n.right;
            else
                return kNone;
        }
        return kNone;
    }

    // Hangs the new node `n` under `parent`, on the side that is free, and lifts it while
    // its priority is higher.
    void attach(Handle n, Handle parent, bool asLeft) {
        (asLeft ? nodes_[size_t(parent)].left : nodes_[size_t(parent)].right) = n;
        nodes_[size_t(n)].parent = parent;
        const qint64 time = nodes_[size_t(n)].time;
        for (Handle up = parent; up != kNone && nodes_[size_t(up)].latest < time; up = nodes_[size_t(up)].parent) {
            nodes_[size_t(up)].latest = time;
            ++steps_;
        }
        while (nodes_[size_t(n)].parent != kNone && nodes_[size_t(n)].priority > nodes_[size_t(nodes_[size_t(n)].parent)].priority)
            rotateUp(n);
    }

    // Puts `x` in its parent's place, the order kept.
    void rotateUp(Handle x) {
        Node& nx = nodes_[size_t(x)];
        const Handle p = nx.parent;
        Node& np = nodes_[size_t(p)];
        const Handle g = np.parent;
        if (np.left == x) {
            np.left = nx.right;
            if (nx.right != kNone)
                nodes_[size_t(nx.right)].parent = p;
            nx.right = p;
        } else {
            np.right = nx.left;
            if (nx.left != kNone)
                nodes_[size_t(nx.left)].parent = p;
            nx.left = p;
        }
        np.parent = x;
        nx.parent = g;
        replaceChild(g, p, x);
        pull(p);
        pull(x);
    }

    void replaceChild(Handle parent, Handle was, Handle now) {
        if (parent == kNone)
            root_ = now;
        else if (nodes_[size_t(parent)].left == was)
            nodes_[size_t(parent)].left = now;
        else
            nodes_[size_t(parent)].right = now;
    }

    // Takes the node at `h` out of the tree; its key's hash entry is the caller's.
    void erase(Handle h) {
        // Down until it has one child at most, the higher child lifted each time.
        for (;;) {
            const Node& n = nodes_[size_t(h)];
            if (n.left == kNone || n.right == kNone)
                break;
            rotateUp(nodes_[size_t(n.left)].priority > nodes_[size_t(n.right)].priority ? n.left : n.right);
        }
        Node& n = nodes_[size_t(h)];
        const Handle child = n.left != kNone ? n.left : n.right;
        const Handle parent = n.parent;
        replaceChild(parent, h, child);
        if (child != kNone)
            nodes_[size_t(child)].parent = parent;
        n = Node();
        free_.push_back(h);
        --count_;
        settleFrom(parent);
    }

    // Latest times again from `h` up, as far as they change.
    void settleFrom(Handle h) {
        for (; h != kNone; h = nodes_[size_t(h)].parent) {
            const qint64 was = nodes_[size_t(h)].latest;
            pull(h);
            // An unchanged subtree leaves every latest time above it as it was.
            if (nodes_[size_t(h)].latest == was)
                return;
        }
    }

    std::vector<Node> nodes_;
    std::vector<Handle> free_;
    QHash<QString, Handle> first_;
    Handle root_ = kNone;
    qsizetype count_ = 0;
    // Drawn afresh for each sequence: a fixed seed let a journal written in the order that
    // keeps the priorities sorted make the tree one long path (60,000 entries: 42 s).
    quint64 seed_ = QRandomGenerator::system()->generate64();
    qint64 steps_ = 0;
};

}  // namespace velmo
