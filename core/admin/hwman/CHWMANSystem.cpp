/*
 * Keeps the local system's paths in one vector that its figure owns, and the systems they lead to
 * in a second vector that only refers to them, and keeps both in step with the database. LoadPaths
 * and PollPaths read a system's path records. A poll matches each record to an existing path first
 * by its text, then by device and type, adds what is new and drops whatever no record claimed.
 * PlaceLines sets each line's ends from the boxes, and ClickSelect and Key move selection and
 * focus among the paths. CreatePath and DeletePath change the database first and change the figure
 * only after it accepts.
 */
#include "CHWMANSystem.h"

#include "PathRecord.h"

#include <algorithm>

namespace hwman {

namespace {

// The database's error number for "nothing matched".
constexpr int kNoMatches = 7;

}  // namespace

// The state letter goes through ApplyStateLetter, so a letter it does not know leaves the default
// Unknown state.
CHWMANSystem::CHWMANSystem(std::string name, const FigureServices& s) : name_(std::move(name)) {
    ApplyStateLetter(s.db.SystemState(nullptr, name_.c_str()));
    stamp = s.db.Stamp(name_.c_str());
}

CHWMANSystem::~CHWMANSystem() = default;

void CHWMANSystem::ApplyStateLetter(int letter) {
    if (letter == 'A') state = SystemState::Alive;
    else if (letter == 'D' || letter == '0') state = SystemState::Dead;
    else if (letter == 'U') state = SystemState::Unknown;
}

// Integer arithmetic runs left to right. A 32 x 32 bitmap on a 1280 x 960 screen at zoom 100 gives
// width 32*1280/640*100/100 = 64 and height 64. Left is the middle minus 32, so the bitmap
// straddles the middle, and bottom is top minus 64 because y grows upward.
LRect CHWMANSystem::BitmapPlace(int bitmapWidth, int bitmapHeight, int screenWidth, int screenHeight,
                                int zoom) const {
    const int width = bitmapWidth * screenWidth / 640 * zoom / 100;
    const int height = bitmapHeight * screenHeight / 480 * zoom / 100;
    const int left = (rect.left + rect.right) / 2 - bitmapWidth * zoom / 100;
    const int top = rect.top - rect.Height() / 4 + bitmapHeight * zoom / 100;
    return LRect{left, top, left + width, top - height};
}

void CHWMANSystem::AddConnected(CHWMANSystem* other) {
    // Duplicates are judged by name, not by pointer, so a second figure with a name already
    // present is refused.
    if (other == nullptr || other == this || ConnectedNamed(other->Name()) != nullptr) return;
    connected_.push_back(other);
}

bool CHWMANSystem::IsConnected(const CHWMANSystem* other) const {
    return std::find(connected_.begin(), connected_.end(), other) != connected_.end();
}

// PathFromRecord relies on this, so a record whose destination is not yet connected gives no path.
CHWMANSystem* CHWMANSystem::ConnectedNamed(std::string_view name) const {
    for (CHWMANSystem* c : connected_)
        if (c->Name() == name) return c;
    return nullptr;
}

void CHWMANSystem::Forget(const CHWMANSystem* other) {
    std::erase_if(paths_, [other](const std::unique_ptr<CHWMANNetwork>& p) { return p->Destination() == other; });
    std::erase(connected_, other);
}

// Baud is kept only for serial-port records. The record text is left empty for the caller to set.
std::unique_ptr<CHWMANNetwork> CHWMANSystem::PathFrom(const PathRecord& r, CHWMANSystem* destination) {
    auto path = std::make_unique<CHWMANNetwork>(destination, r.type);
    path->device = std::string(r.device);
    path->baud = r.type == std::string_view(kSerialPort) ? r.baud : 0;
    path->priority = r.priority;
    path->interval = r.interval;
    path->misses = r.misses;
    path->status = r.status;
    return path;
}

std::unique_ptr<CHWMANNetwork> CHWMANSystem::PathFromRecord(const std::string& record) const {
    PathRecord r;
    if (!ParsePathRecord(record, &r)) return nullptr;
    CHWMANSystem* destination = ConnectedNamed(r.destination);
    return destination == nullptr ? nullptr : PathFrom(r, destination);
}

// Keeps each destination's paths in descending priority. The new path goes before the first path
// to its destination with a lower priority, so it lands after any of equal priority, or at the
// very end when none is lower. With 5 and 3 present, a new 4 gives 5, 4, 3. DeletePath counts on
// the first path to a destination being its highest.
void CHWMANSystem::InsertPath(std::unique_ptr<CHWMANNetwork> path) {
    auto at = std::find_if(paths_.begin(), paths_.end(), [&](const std::unique_ptr<CHWMANNetwork>& p) {
        return p->Destination() == path->Destination() && p->priority < path->priority;
    });
    paths_.insert(at, std::move(path));
}

void CHWMANSystem::RemovePath(const CHWMANNetwork* path) {
    std::erase_if(paths_, [path](const std::unique_ptr<CHWMANNetwork>& p) { return p.get() == path; });
}

// Stores each record's text so a later poll can recognise it unchanged. It does not connect other
// itself, and a database failure leaves the paths as they were.
void CHWMANSystem::LoadPaths(CHWMANSystem* other, const FigureServices& s) {
    panelaid::Records records;
    if (!s.db.NetworkList(nullptr, other->Name().c_str(), &records)) {
        s.Paint("Error retrieveing system list");
        return;
    }
    for (const std::string& r : records)
        if (auto path = PathFromRecord(r)) {
            path->record = r;
            InsertPath(std::move(path));
        }
}

bool CHWMANSystem::InSystemList(const std::string& name, const FigureServices& s) const {
    panelaid::Records systems;
    if (!s.db.SystemList(nullptr, &systems)) return false;
    return std::find(systems.begin(), systems.end(), name) != systems.end();
}

bool CHWMANSystem::PollPaths(CHWMANSystem* other, const FigureServices& s) {
    panelaid::Records& records = records_;  // keeps its capacity
    if (!s.db.NetworkList(nullptr, other->Name().c_str(), &records)) {
        // Only "nothing matched" means the system has no paths left; a lock
        // or messaging failure says nothing about them.
        if (s.db.ErrorNumber() != kNoMatches) {
            s.db.ClearError();
            return false;
        }
        s.db.ClearError();
        if (!HasPathTo(other)) {
            s.Paint("No Change In Holdervane Status");
            return false;
        }
        // Every path to other goes. Other leaves the connected list at once when the database no
        // longer lists the system, or only after SystemRemove succeeds. If that removal fails, the
        // system stays connected with no paths and true is still returned.
        std::erase_if(paths_, [other](const std::unique_ptr<CHWMANNetwork>& p) { return p->Destination() == other; });
        if (IsConnected(other)) {
            if (!InSystemList(other->Name(), s)) {
                std::erase(connected_, other);
            } else if (s.db.SystemRemove(nullptr, other->Name().c_str()) != 0) {
                s.Say("Error executing sys_remove().");
            } else {
                std::erase(connected_, other);
                s.db.Sync(nullptr);
            }
        }
        return true;
    }
    // Every path to other is marked unseen, so whatever no record claims is removed at the end.
    bool changed = false;
    AddConnected(other);
    for (auto& p : paths_)
        if (p->Destination() == other) p->seen = false;
    // An unseen path holding exactly this record text is unchanged. Because only unseen paths
    // qualify, two identical records claim two different paths.
    for (const std::string& record : records) {
        CHWMANNetwork* same = nullptr;
        for (auto& p : paths_)
            if (!p->seen && p->Destination() == other && p->record == record) {
                same = p.get();
                break;
            }
        if (same != nullptr) {
            same->seen = true;
            continue;
        }
        PathRecord r;
        // Malformed records, and records that name another destination, neither add a path nor
        // keep one.
        if (!ParsePathRecord(record, &r) || r.destination != other->Name()) continue;
        const std::string_view type(r.type);
        CHWMANNetwork* match = nullptr;
        for (auto& p : paths_)
            if (!p->seen && p->Destination() == other && p->device == r.device && p->Type() == type) {
                match = p.get();
                break;
            }
        // No path has this device and type, so the record becomes a new path, already marked seen.
        if (match == nullptr) {
            std::unique_ptr<CHWMANNetwork> fresh = PathFrom(r, other);
            fresh->seen = true;
            fresh->record = record;
            InsertPath(std::move(fresh));
            changed = true;
            continue;
        }
        // Only the status is taken from a matched record, and only when it is dead or alive. Its
        // other fields stay as they were. A status change asks for a redraw but does not count
        // toward the return value.
        match->seen = true;
        match->record = record;
        if (r.status == kPathDead && match->status != kPathDead) {
            match->status = kPathDead;
            match->redraw = true;
        } else if (r.status == kPathAlive && match->status != kPathAlive) {
            match->status = kPathAlive;
            match->redraw = true;
        }
    }
    const std::size_t before = paths_.size();
    std::erase_if(paths_, [other](const std::unique_ptr<CHWMANNetwork>& p) {
        return p->Destination() == other && !p->seen;
    });
    if (paths_.size() != before) changed = true;
    return changed;
}

bool CHWMANSystem::HasPathTo(const CHWMANSystem* other) const { return CountPathsTo(other) > 0; }

int CHWMANSystem::CountPathsTo(const CHWMANSystem* other) const {
    return static_cast<int>(std::count_if(paths_.begin(), paths_.end(), [other](const auto& p) {
        return p->Destination() == other;
    }));
}

bool CHWMANSystem::HasAlivePathTo(const CHWMANSystem* other) const {
    return std::any_of(paths_.begin(), paths_.end(), [other](const auto& p) {
        return p->Destination() == other && p->status == kPathAlive;
    });
}

CHWMANNetwork* CHWMANSystem::SelectedPath() const {
    for (const auto& p : paths_)
        if (p->selected) return p.get();
    return nullptr;
}

CHWMANNetwork* CHWMANSystem::FocusedPath() const {
    for (const auto& p : paths_)
        if (p->focused) return p.get();
    return nullptr;
}

void CHWMANSystem::PlaceLines() {
    // A bus left from an earlier placement must not be drawn again.
    busX = busTop = busBottom = 0;
    if (connected_.empty()) return;
    // With one connected system, lines run from the local box's right edge to the other box's left
    // edge, spread evenly down the local box. For example, top 1000, Height() 400 and three paths
    // give a step of 400/4 = 100, so y is 900, 800 and 700. When there are more paths than the
    // height, the step is 0 and every line sits on the top.
    if (connected_.size() == 1) {
        const CHWMANSystem* d = connected_.front();
        const int n = CountPathsTo(d);
        int k = 0;
        for (auto& p : paths_) {
            if (p->Destination() != d) continue;
            ++k;
            const int y = rect.top - k * (rect.Height() / (n + 1));
            p->x1 = rect.right;
            p->x2 = d->rect.left;
            p->y1 = p->y2 = y;
            p->ComputeRectangles();
        }
    } else {
        // With several connected systems, lines leave a bus 50 units inside the local box and are
        // spread down each destination's box. If no line lies below the local box's bottom, busTop
        // equals busBottom and the painter draws no bus.
        busX = rect.left + 50;
        busTop = rect.bottom;
        busBottom = rect.bottom;
        for (const CHWMANSystem* d : connected_) {
            const int n = CountPathsTo(d);
            int k = 0;
            for (auto& p : paths_) {
                if (p->Destination() != d) continue;
                ++k;
                const int y = d->rect.top - k * (d->rect.Height() / (n + 1));
                p->x1 = busX;
                p->x2 = d->rect.left;
                p->y1 = p->y2 = y;
                p->ComputeRectangles();
                busBottom = std::min(busBottom, y);
            }
        }
    }
    // After placing, the first path is focused when none is, so the keys have a path to act on.
    if (!paths_.empty() && FocusedPath() == nullptr) {
        paths_.front()->focused = true;
        paths_.front()->redraw = true;
    }
}

void CHWMANSystem::ClickSelect(int x, int y, const FigureServices& s) {
    CHWMANNetwork* hit = nullptr;
    for (auto& p : paths_)
        if (p->HitTest(x, y)) {
            hit = p.get();
            break;
        }
    if (hit == nullptr) return;
    if (hit->status == kPathUnknown) {
        s.Beep();
        s.Paint("Cannot select a UNKNOWN comm path; Wait for status change");
        return;
    }
    // Clicking the selected path deselects it but focuses it. Clicking another path clears every
    // selection and focus first, so at most one path ends selected.
    if (hit->selected) {
        for (auto& p : paths_)
            if (p->focused) p->Focus(false, s);
        hit->Focus(true, s);
        hit->Select(false, s);
        return;
    }
    for (auto& p : paths_) {
        if (p->selected) p->Select(false, s);
        if (p->focused) p->Focus(false, s);
    }
    hit->Focus(true, s);
    hit->Select(true, s);
}

// at is the first focused path's index, or paths_.size() when none is focused. The arrows step
// through paths_ in its stored order.
void CHWMANSystem::Key(int key, const FigureServices& s) {
    if (paths_.empty()) return;
    std::size_t at = paths_.size();
    for (std::size_t i = 0; i < paths_.size(); ++i)
        if (paths_[i]->focused) {
            at = i;
            break;
        }
    const bool none = at == paths_.size();
    switch (key) {
    case kKeySpace:
        if (none) {
            s.Paint("Focus a comm path with up/down arrow key and then use Space bar to select it.");
        } else if (paths_[at]->selected) {
            paths_[at]->Select(false, s);
        } else {
            for (auto& p : paths_)
                if (p->selected) p->Select(false, s);
            paths_[at]->Select(true, s);
        }
        break;
    case kKeyDown:
        // With no focus, Down starts at the last path and Up at the first. At either end the key
        // only beeps.
        if (none) {
            paths_.back()->Focus(true, s);
        } else if (at + 1 == paths_.size()) {
            s.Beep();
        } else {
            paths_[at]->Focus(false, s);
            paths_[at + 1]->Focus(true, s);
        }
        break;
    case kKeyUp:
        if (none) {
            paths_.front()->Focus(true, s);
        } else if (at == 0) {
            s.Beep();
        } else {
            paths_[at]->Focus(false, s);
            paths_[at - 1]->Focus(true, s);
        }
        break;
    default: break;
    }
}

// existed is read before the insertion. It picks the failure message and decides whether a partial
// repaint suffices.
int CHWMANSystem::CreatePath(CHWMANSystem* destination, const NewPath& np, const FigureServices& s, LRect* out) {
    *out = {};
    const bool existed = HasPathTo(destination);
    panelaid::PathDefinition def;
    def.system = destination->Name();
    def.device = np.device;
    // The database takes the type as a letter, and anything that is neither serial port nor shared
    // disk, a socket included, is sent as 'l'.
    def.type = np.type == kSerialPort ? 'y' : np.type == kSharedDisk ? 's' : 'l';
    def.baud = np.baud;
    def.priority = np.priority;
    def.heartbeatInterval = np.interval;
    def.maxMisses = np.misses;
    if (s.db.NetworkCreate(nullptr, def) != 0) {
        s.Paint(existed ? "Failed to create comm path." : "Failed to create comm Path from local system");
        return 0;
    }
    auto path = std::make_unique<CHWMANNetwork>(destination, np.type);
    // A socket's figure keeps only what PortOfDevice returns, and DatabaseDevice rebuilds the
    // database's form from it.
    path->device = np.type == kSocket ? std::string(PortOfDevice(np.device)) : np.device;
    path->status = kPathUnknown;
    path->redraw = true;
    path->seen = true;
    path->baud = np.baud;
    path->priority = np.priority;
    path->interval = np.interval;
    path->misses = np.misses;
    InsertPath(std::move(path));
    AddConnected(destination);
    s.db.Sync(nullptr);
    s.Paint("Created the " + np.type + " Comm Path to " + destination->Name() + " system.");
    // When the destination already had a path, only the span from the local box's top right to the
    // destination's bottom left is repainted. For example, right 300, top 900, left 600, bottom
    // 500 gives {300, 900, 600, 500}.
    if (existed) *out = {rect.right, rect.top, destination->rect.left, destination->rect.bottom};
    return 1;
}

int CHWMANSystem::DeletePath(CHWMANNetwork* path, const FigureServices& s, LRect* out) {
    *out = {};
    // type and device are copied because RemovePath destroys the path. d is not owned by it.
    CHWMANSystem* d = path->Destination();
    const std::string type = path->Type();
    const std::string device = path->DatabaseDevice();
    if (!s.YesNo("Delete Communication Path:  " + type + " - " + device + "\nFrom System:  " + name_ +
                 "\nTo System:  " + d->Name() + "\n"))
        return -1;
    // The first path to d in paths_ is its highest priority, so deleting it asks a second time.
    // The path must be one of this figure's paths.
    const bool first = std::find_if(paths_.begin(), paths_.end(), [d](const auto& p) {
                           return p->Destination() == d;
                       })->get() == path;
    if (first && !s.YesNo("Deleting Highest Priority Communication Path is not Recommended.\n\nAre you sure you "
                          "want to delete commpath?"))
        return -1;
    if (s.db.NetworkRemove(nullptr, d->Name().c_str(), device.c_str()) != 0) return 0;
    RemovePath(path);
    s.db.Sync(nullptr);
    s.Paint("Deleted " + type + " Comm path.");
    *out = {rect.right, rect.top, d->rect.left, d->rect.bottom};
    // With no path left to d, the system is removed only when its equivalency list reads as empty,
    // which shows as the no-match error. Any equivalency or read error keeps it. Once it is
    // removed, out covers d's box when nothing stays connected; otherwise out is empty, so
    // everything repaints. If paths remain but none is alive, out also covers d's box.
    if (!HasPathTo(d)) {
        panelaid::Records eqv;
        if (s.db.EquivalencyList(nullptr, d->Name().c_str(), nullptr, 0, &eqv)) {
            s.Say("Cannot remove destination system because of existing equivalency.");
        } else if (s.db.ErrorNumber() != kNoMatches) {
            // The equivalencies could not be read: the system stays.
            s.db.ClearError();
        } else if (s.db.SystemRemove(nullptr, d->Name().c_str()) != 0) {
            s.Say("Failed to remove Disconnected destination system.");
        } else {
            std::erase(connected_, d);
            s.db.Sync(nullptr);
            s.Paint("Removed " + d->Name() + ".");
            *out = connected_.empty() ? out->United(d->rect) : LRect{};
        }
    } else if (!HasAlivePathTo(d)) {
        *out = out->United(d->rect);
    }
    return 1;
}

}  // namespace hwman
