// Walks of the local hierarchies that recovery needs, made under the
// database lock and handed back as tag copies, so that scripts may run and
// change the database before the tags are used.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

class hvresource;

namespace cfgstore {

// Whether tag is r or lies below it; seen keeps a shared child from being
// walked twice. Under the caller's lock.
bool InHierarchy(const hvresource* r, const char* tag, std::set<const hvresource*>* seen);

// The instances of every hierarchy that holds tag, each with its state:
// what a whole-hierarchy restore of tag runs. Empty when tag is not here.
std::map<std::string, char> HierarchyMembersOf(const std::string& tag);

// Every tag reachable from the instance list, children before parents,
// each once.
std::vector<std::string> PostOrderTags();

// The failing instance, everything below it and everything above it,
// children before parents, each once.
std::vector<std::string> FailingSet(const std::string& failingTag);

}  // namespace cfgstore
