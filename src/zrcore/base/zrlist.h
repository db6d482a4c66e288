// Doubly linked lists that own copies of their values.
//
// List<T> gives 1-based positional access in constant time through an index
// cache that every modifying operation keeps complete; ItList<T> carries no
// cache and is walked and edited through ListIter<T> / ConstListIter<T>.
#ifndef ZRCORE_BASE_ZRLIST_H
#define ZRCORE_BASE_ZRLIST_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <complex>
#include <cstring>

#include "zrcore/base/detail/zrarrayerr.h"

template <class T>
struct List_element {
    // A copy made by T's copy constructor. For a pointer type only the pointer is copied, so
    // deleting the node never frees what it points to.
    T value;
    List_element* next;
    List_element* prev;
    explicit List_element(const T& v) : value(v), next(nullptr), prev(nullptr) {}
};

// Both ends are null exactly when the list is empty; otherwise first_->prev and last_->next are
// null. The helpers here know nothing of an index, so List<T> must bring its own up to date after
// calling them.
template <class T>
class ListBase {
public:
    ListBase() : first_(nullptr), last_(nullptr), count_(0) {}
    ListBase(const ListBase& src) : ListBase()
    {
        // A copy cut off by memory running out frees the nodes it had made:
        // no destructor runs for an object whose constructor threw.
        try {
            for (List_element<T>* e = src.first_; e; e = e->next) append_base(e->value);
        } catch (...) {
            unalloc_base();
            throw;
        }
    }
    // Releases nothing: each derived list destroys its nodes itself.
    virtual ~ListBase() {}

    // Assigns values into the nodes already there, then deletes or appends the difference. Going
    // from 5 nodes to 3 deletes two; going from 3 to 5 appends two.
    const ListBase& operator=(const ListBase& src)
    {
        if (this == &src) return *this;
        if (src.count_ == 0) {
            unalloc_base();
            return *this;
        }
        // The first min(count, src.count) nodes keep their identity.
        List_element<T>* d = first_;
        List_element<T>* s = src.first_;
        List_element<T>* lastKept = nullptr;
        while (d && s) {
            d->value = s->value;
            lastKept = d;
            d = d->next;
            s = s->next;
        }
        if (d) {  // the source is shorter: drop the rest
            // The source is not empty here, so the loop ran at least once and lastKept is a real
            // node.
            lastKept->next = nullptr;
            last_ = lastKept;
            while (d) {
                List_element<T>* n = d->next;
                delete d;
                d = n;
            }
        } else {
            for (; s; s = s->next) append_base(s->value);
        }
        // Deleting the surplus nodes did not lower count_, so it is set here. After appending it
        // already has this value.
        count_ = src.count_;
        return *this;
    }

    int size() const { return count_; }

    T& first_cpt()
    {
        // The dereference that follows relies on zrContainerFatal not returning.
        if (!first_) zrContainerFatal("error in const List<T>::first_cpt: list empty");
        return first_->value;
    }
    const T& first_cpt() const
    {
        if (!first_) zrContainerFatal("error in const List<T>::first_cpt: list empty");
        return first_->value;
    }
    T& last_cpt()
    {
        if (!last_) zrContainerFatal("error in const List<T>::last_cpt: list empty");
        return last_->value;
    }
    const T& last_cpt() const
    {
        if (!last_) zrContainerFatal("error in const List<T>::last_cpt: list empty");
        return last_->value;
    }

    // Node links, for code that walks the chain directly.
    List_element<T>* first_element() const { return first_; }
    List_element<T>* last_element() const { return last_; }

protected:
    void append_base(const T& v)
    {
        // The node is built before any link changes, so a throwing allocation or copy leaves the
        // list as it was.
        List_element<T>* e = new List_element<T>(v);
        e->prev = last_;
        if (last_)
            last_->next = e;
        else
            first_ = e;
        last_ = e;
        ++count_;
    }
    void unalloc_base()
    {
        List_element<T>* e = first_;
        while (e) {
            // The link has to be read before its node is deleted.
            List_element<T>* n = e->next;
            delete e;
            e = n;
        }
        first_ = last_ = nullptr;
        count_ = 0;
    }
    // Swaps the two links of each node and then the two ends. No value is copied and no node is
    // replaced, so pointers to nodes still reach the same values.
    void reverse_base()
    {
        if (!first_) return;
        for (List_element<T>* e = first_; e;) {
            // Saved first, because the swap overwrites next and the walk must go on in the old
            // order.
            List_element<T>* n = e->next;
            e->next = e->prev;
            e->prev = n;
            e = n;
        }
        List_element<T>* t = first_;
        first_ = last_;
        last_ = t;
    }
    // Takes b out of the chain but neither deletes it nor lowers count_. The move helpers link it
    // in again at once; ItList::erase does the deleting and counting itself.
    void unlink(List_element<T>* b)
    {
        if (b->prev)
            b->prev->next = b->next;
        else
            first_ = b->next;
        if (b->next)
            b->next->prev = b->prev;
        else
            last_ = b->prev;
        b->next = b->prev = nullptr;
    }
    // b is unlinked and linked again just before a.
    void move_before(List_element<T>* a, List_element<T>* b)
    {
        // Unlinking b would clear the very links that a has to supply below.
        if (a == b) return;
        unlink(b);
        // Read only after unlink, which changes a->prev when b stood directly before a.
        b->prev = a->prev;
        b->next = a;
        if (a->prev)
            a->prev->next = b;
        else
            first_ = b;
        a->prev = b;
    }
    // b is unlinked and linked again just after a.
    void move_after(List_element<T>* a, List_element<T>* b)
    {
        if (a == b) return;
        unlink(b);
        // As in move_before, a->next is valid only after unlink, since b may have been the node
        // right after a.
        b->next = a->next;
        b->prev = a;
        if (a->next)
            a->next->prev = b;
        else
            last_ = b;
        a->next = b;
    }

    List_element<T>* first_;
    List_element<T>* last_;
    int count_;
};

// For k from 1 to cached_, cache_[k] is the node at position k. Between calls cached_ exceeds
// neither count_ nor capacity_, and it may be smaller than count_: the missing tail is filled from
// the links when a position beyond it is asked for.
template <class T>
class List : public ListBase<T> {
    using B = ListBase<T>;

public:
    List() : cache_(nullptr), capacity_(0), cached_(0) {}
    // The index is built afresh, because the entries of src point to the nodes of src.
    List(const List& src) : B(src), cache_(nullptr), capacity_(0), cached_(0) { reindex(); }
    virtual ~List() { unalloc(); }

    const List& operator=(const List& src)
    {
        if (this == &src) return *this;
        B::operator=(src);
        // Base assignment keeps the leading nodes, so their entries remain valid; entries of
        // deleted nodes must go. From 5 elements to 3, cached_ drops from 5 to 3.
        if (cached_ > this->count_) cached_ = this->count_;
        // If the source had no index yet, the rest is left for get_ptr to complete on first
        // access.
        if (src.cached_ > 0 && cached_ < this->count_) reindex();
        return *this;
    }

    T& operator[](int i)
    {
        // Checked before the lookup because get_ptr answers null for a position outside 1..count_.
        if (i < 1 || i > this->count_) zrContainerFatal("code error in List::operator[] - index %d out of bounds", i);
        return get_ptr(i)->value;
    }
    const T& operator[](int i) const
    {
        if (i < 1 || i > this->count_) zrContainerFatal("code error in List::operator[] - index %d out of bounds", i);
        return get_ptr(i)->value;
    }

    void append(const T& v)
    {
        // Must be read before append_base raises count_. An index that was already short is left
        // so, and get_ptr fills it later.
        const bool complete = cached_ == this->count_;
        this->append_base(v);
        if (complete) reindex();
    }

    void insert(int i, const T& v)
    {
        const int n = this->count_;
        if (i < 1 || i > n + 1) zrContainerFatal("code error in List::insert - index %d out of bounds", i);
        // The copy is taken before any link or index entry changes, so v may refer to an element
        // of this same list.
        List_element<T>* e = new List_element<T>(v);
        if (n == 0) {
            this->first_ = this->last_ = e;
            this->count_ = 1;
        } else {
            if (i == 1) {
                e->next = this->first_;
                this->first_->prev = e;
                this->first_ = e;
            } else if (i == n + 1) {
                e->prev = this->last_;
                this->last_->next = e;
                this->last_ = e;
            } else {
                List_element<T>* p = get_ptr(i - 1);
                e->prev = p;
                e->next = p->next;
                p->next->prev = e;
                p->next = e;
            }
            ++this->count_;
        }
        if (capacity_ < this->count_) {
            // Entries from i on are now one position off and are dropped instead of shifted. With
            // 11 elements in a full index of 11, insert(3, v) cuts cached_ to 2; reindex then
            // grows the array to 23 and refills 3..12 from the links.
            if (cached_ > i - 1) cached_ = i - 1;
            reindex();
        } else if (cached_ <= i - 1) {
            // No cached entry stands at or after i, so nothing has to shift. Inserting at n + 1
            // with a complete index comes here and adds one entry.
            reindex();
        } else {
            // Opens a gap at i. With cached_ 5 and i 3, the three entries 3..5 move to 4..6. The
            // ranges overlap, hence memmove.
            std::memmove(cache_ + i + 1, cache_ + i, sizeof(cache_[0]) * static_cast<size_t>(cached_ - i + 1));
            ++cached_;
            cache_[i] = e;
        }
    }

    void erase(int i)
    {
        const int n = this->count_;
        if (i < 1 || i > n) zrContainerFatal("error in List::erase: index %d out of bounds", i);
        // Both ends are reached through first_ and last_; only an inner position needs the index.
        List_element<T>* e;
        if (n == 1) {
            e = this->first_;
            this->first_ = this->last_ = nullptr;
        } else if (i == 1) {
            e = this->first_;
            this->first_ = e->next;
            this->first_->prev = nullptr;
        } else if (i == n) {
            e = this->last_;
            this->last_ = e->prev;
            this->last_->next = nullptr;
        } else {
            e = get_ptr(i);
            e->prev->next = e->next;
            e->next->prev = e->prev;
        }
        delete e;
        --this->count_;
        // A position beyond the cached part has no entry to remove. Otherwise the later entries
        // close the gap: with cached_ 5 and i 2, entries 3..5 move to 2..4.
        if (i <= cached_) {
            std::memmove(cache_ + i, cache_ + i + 1, sizeof(cache_[0]) * static_cast<size_t>(cached_ - i));
            --cached_;
        }
    }

    // Moves the element at position from so that it stands at position to.
    bool move(int to, int from)
    {
        const int n = this->count_;
        if (to < 1 || to > n || from < 1 || from > n) return false;
        if (to == from) return true;
        // These two lookups also fill the index up to the larger position, so the loop at the end
        // writes only to existing entries.
        List_element<T>* a = get_ptr(to);
        List_element<T>* b = get_ptr(from);
        List_element<T>* start;
        int lo, hi;
        // In A B C D E, move(2, 4) puts D before B and gives A D B C E. Only positions 2..4
        // change, starting with D.
        if (from > to) {
            this->move_before(a, b);
            start = b;
            lo = to;
            hi = from;
        } else {
            // Noted before the move, which gives b a new prev. In A B C D E, move(4, 2) gives A C
            // D B E, and the node after A, now C, is the first one to index again.
            List_element<T>* p = b->prev;
            this->move_after(a, b);
            // Without a predecessor b was the head, so the changed range starts at the new head.
            start = p ? p->next : this->first_;
            lo = from;
            hi = to;
        }
        for (int k = lo; k <= hi && start; ++k, start = start->next) cache_[k] = start;
        return true;
    }

    void reverse()
    {
        this->reverse_base();
        // Every position may now hold another node, so no entry is kept. The array itself is
        // reused if it is large enough.
        cached_ = 0;
        reindex();
    }

    // Leaves an empty list that can be filled again; the index array is freed too and will be
    // allocated anew.
    void unalloc()
    {
        this->unalloc_base();
        delete[] cache_;
        cache_ = nullptr;
        capacity_ = 0;
        cached_ = 0;
    }

    // Usable entries of the index cache (for tests of its growth rule).
    int cache_capacity() const { return capacity_; }

protected:
    // Completes the cache so that entries 1..count hold the nodes in order.
    void reindex() const
    {
        const int n = this->count_;
        if (n == 0) return;
        if (capacity_ < n) {
            // Spare room of a tenth plus ten keeps reallocations rare. The first append gets 11
            // entries, and the twelfth grows the index to 12 + 1 + 10 = 23. One more slot is
            // allocated because positions start at 1 and slot 0 is unused.
            const int cap = n + n / 10 + 10;
            List_element<T>** c = new List_element<T>*[static_cast<size_t>(cap) + 1];
            c[0] = nullptr;
            // Only the filled entries are copied. The old array is freed after the new one exists,
            // so a failed allocation leaves the index intact.
            for (int k = 1; k <= cached_; ++k) c[k] = cache_[k];
            delete[] cache_;
            cache_ = c;
            capacity_ = cap;
        }
        if (cached_ == 0) {
            cache_[1] = this->first_;
            cached_ = 1;
        }
        // Each entry follows from the one before it, so only the missing tail is walked; after an
        // append that is a single step.
        while (cached_ < n) {
            cache_[cached_ + 1] = cache_[cached_]->next;
            ++cached_;
        }
    }

    List_element<T>* get_ptr(int i) const
    {
        if (i < 1 || i > this->count_) return nullptr;
        // An index left short (its growth ran out of memory after the node
        // was linked) is completed from the links now.
        if (cached_ < i) reindex();
        if (cached_ < i) zrContainerFatal("index error in list<T>");
        return cache_[i];
    }

private:
    // Mutable because const access through get_ptr may have to complete the index, so even reading
    // a const list can write to these three fields.
    mutable List_element<T>** cache_;
    mutable int capacity_;
    mutable int cached_;
};

template <class T>
class ItList;

// A bare position in the chain that does not own its node. Stepping off either end gives the same
// null state, from which neither ++ nor -- returns. Dereferencing requires that at_end() is false.
template <class T>
class ListIter {
public:
    ListIter() : node_(nullptr), atEnd_(true) {}
    explicit ListIter(List_element<T>* n) : node_(n), atEnd_(n == nullptr) {}

    bool at_end() const { return atEnd_; }
    List_element<T>* node() const { return node_; }
    T& operator*() const { return node_->value; }
    T* operator->() const { return &node_->value; }
    ListIter& operator++()
    {
        node_ = node_ ? node_->next : nullptr;
        atEnd_ = node_ == nullptr;
        return *this;
    }
    ListIter& operator--()
    {
        node_ = node_ ? node_->prev : nullptr;
        atEnd_ = node_ == nullptr;
        return *this;
    }

private:
    friend class ItList<T>;
    List_element<T>* node_;
    bool atEnd_;
};

template <class T>
class ConstListIter {
public:
    ConstListIter() : node_(nullptr), atEnd_(true) {}
    explicit ConstListIter(const List_element<T>* n) : node_(n), atEnd_(n == nullptr) {}
    // Lets a ListIter be passed where a read-only position is wanted. The position is copied, so
    // stepping one later does not move the other.
    ConstListIter(const ListIter<T>& it) : node_(it.node()), atEnd_(it.at_end()) {}

    bool at_end() const { return atEnd_; }
    const List_element<T>* node() const { return node_; }
    const T& operator*() const { return node_->value; }
    const T* operator->() const { return &node_->value; }
    ConstListIter& operator++()
    {
        node_ = node_ ? node_->next : nullptr;
        atEnd_ = node_ == nullptr;
        return *this;
    }
    ConstListIter& operator--()
    {
        node_ = node_ ? node_->prev : nullptr;
        atEnd_ = node_ == nullptr;
        return *this;
    }

private:
    const List_element<T>* node_;
    bool atEnd_;
};

template <class T>
class ItList : public ListBase<T> {
public:
    ItList() {}
    ItList(const ItList& src) : ListBase<T>(src) {}
    virtual ~ItList() { this->unalloc_base(); }

    ItList& operator=(const ItList& src)
    {
        ListBase<T>::operator=(src);
        return *this;
    }
    // Copies the values only, since an ItList has no index to fill. The source's nodes stay its
    // own.
    const ItList& operator=(const List<T>& src)
    {
        ListBase<T>::operator=(src);
        return *this;
    }

    void append(const T& v) { this->append_base(v); }
    void unalloc() { this->unalloc_base(); }
    void reverse() { this->reverse_base(); }

    ListIter<T> first() { return ListIter<T>(this->first_); }
    ListIter<T> last() { return ListIter<T>(this->last_); }
    ConstListIter<T> const_first() const { return ConstListIter<T>(this->first_); }
    ConstListIter<T> const_last() const { return ConstListIter<T>(this->last_); }

    // Links a copy of v just before the node of it (the only node of an
    // empty list, where it is not looked at); it keeps its node.
    void insert(ListIter<T>& it, const T& v)
    {
        // An empty list takes v as its only node; an iterator at end of a
        // non-empty list stands after the last node, so v is appended.
        if (this->count_ == 0 || !it.node_) {
            this->append_base(v);
            return;
        }
        List_element<T>* a = it.node_;
        List_element<T>* e = new List_element<T>(v);
        e->next = a;
        e->prev = a->prev;
        if (a->prev)
            a->prev->next = e;
        else
            this->first_ = e;
        a->prev = e;
        ++this->count_;
    }

    // Destroys the node of it; the result designates the node that followed.
    ListIter<T> erase(ListIter<T>& it)
    {
        List_element<T>* e = it.node_;
        if (!e) return ListIter<T>();
        // Taken before unlink, which clears the links of e.
        List_element<T>* n = e->next;
        this->unlink(e);
        delete e;
        --this->count_;
        // The passed iterator is put at end so that it cannot reach the deleted node; other
        // iterators on that node are left dangling. To go on walking, use the returned iterator.
        it.node_ = nullptr;
        it.atEnd_ = true;
        return ListIter<T>(n);
    }

    // Both iterators must stand on nodes of this list, as the links of both are followed. Each
    // stays on its node, and the count does not change.
    void move_before(ListIter<T>& a, ListIter<T>& b) { ListBase<T>::move_before(a.node_, b.node_); }
    void move_after(ListIter<T>& a, ListIter<T>& b) { ListBase<T>::move_after(a.node_, b.node_); }
};

// Tells including code not to instantiate these itself but to use the definitions in zrlist.cpp. A
// type added here needs its explicit instantiation there as well, or linking can fail.
extern template class ListBase<bool>;
extern template class ListBase<int>;
extern template class ListBase<float>;
extern template class ListBase<double>;
extern template class ListBase<std::complex<double>>;
extern template class List<bool>;
extern template class List<int>;
extern template class List<float>;
extern template class List<double>;
extern template class List<std::complex<double>>;
extern template class List<void*>;

ZRCORE_API_END
#endif  // ZRCORE_BASE_ZRLIST_H
