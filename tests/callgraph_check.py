#!/usr/bin/env python3
"""The driver's shape: no cycle in its call graph, and no source file over 400 lines.

Reads the call graphs that GCC wrote beside the driver's objects (-fcallgraph-info, one .ci
file per object, in VCG form), joins them into one graph of the functions defined in the
driver's folder (its sources and its headers), and fails naming every cycle: two driver
functions that call each other, directly or through a chain, or one that calls itself.
The driver is a list of steps; a step that calls back into the step that called it hides
an order that nobody can read top to bottom, and one that calls itself is a loop better
written as one.

What the graph cannot see: calls through a function pointer, a std::function or a virtual
function (GCC records them as one indirect placeholder, dropped here), so the capture calls
that a session is given, and the callbacks the layers below are handed, make no edge.

Usage: callgraph_check.py --driver DIR OBJECT...
"""

import argparse
import os
import re
import sys

# A file of one lifetime or one concern, read in one sitting.
MAX_LINES = 400
SOURCE_SUFFIXES = (".cpp", ".h", ".h.in")

NODE = re.compile(r'^node: \{ title: "((?:[^"\\]|\\.)*)" label: "((?:[^"\\]|\\.)*)"(.*)\}$')
EDGE = re.compile(
    r'^edge: \{ sourcename: "((?:[^"\\]|\\.)*)" targetname: "((?:[^"\\]|\\.)*)"'
    r' label: "((?:[^"\\]|\\.)*)"')
LOCATION = re.compile(r"^(.*):(\d+):\d+$")


class Function:
    def __init__(self, mangled, name, path, line):
        self.mangled = mangled
        self.name = name
        self.path = path
        self.line = line
        self.enclosing = None  # the function a lambda or a local class is written in


def mangled_of(title):
    # A title is the symbol, prefixed with its unit's path when the symbol is the unit's own
    # (static, or an inline function's copy).
    return title.rsplit(":", 1)[-1]


def location_of(label):
    name, _, where = label.replace("\\n", "\n").partition("\n")
    match = LOCATION.match(where)
    if not match:
        return name, None, 0
    return name, os.path.realpath(match.group(1)), int(match.group(2))


def read_unit(ci_path):
    """The unit's defined functions by title, and its calls as (caller, callee, call site)."""
    defined = {}
    calls = []
    with open(ci_path, encoding="utf-8", errors="replace") as ci:
        for line in ci:
            node = NODE.match(line)
            if node:
                title, label, rest = node.groups()
                if "ellipse" in rest:  # declared only: defined in another unit, or nowhere
                    continue
                name, path, number = location_of(label)
                defined[title] = Function(mangled_of(title), name, path, number)
                continue
            edge = EDGE.match(line)
            if edge:
                calls.append(edge.groups())
    return defined, calls


def fold_local_functions(defined):
    # A lambda (or a local class's function) is written inside a driver function and runs
    # as part of what that function sets going, often through a std::function on another
    # thread, where no edge would show: its calls count as the enclosing function's calls.
    # Its mangled name is _ZZ <the enclosing function's name without _Z> E ...
    by_mangled = {}
    for function in defined.values():
        by_mangled.setdefault(function.mangled, function)
    for function in defined.values():
        name = function.mangled
        if not name.startswith("_ZZ"):
            continue
        best = None
        for candidate in by_mangled:
            if candidate != name and name.startswith("_ZZ" + candidate[2:] + "E"):
                if best is None or len(candidate) > len(best):
                    best = candidate
        if best is not None:
            function.enclosing = by_mangled[best]


def root_of(function):
    while function.enclosing is not None:
        function = function.enclosing
    return function


def resolve_alias(mangled, public):
    # GCC emits a complete-object constructor or destructor as an alias of the base-object
    # one, whose node alone is written: a call to C1 or D1 reaches C2 or D2.
    if mangled in public:
        return public[mangled]
    for alias, target in (("C1E", "C2E"), ("C3E", "C2E"), ("D1E", "D2E")):
        if alias in mangled:
            other = mangled.replace(alias, target, 1)
            if other in public:
                return public[other]
    return None


def build_graph(ci_paths, driver_dir):
    """The driver's functions as keys (name, path, line) and their calls with a call site."""
    units = [read_unit(path) for path in ci_paths]
    public = {}  # a public symbol defined in some unit, reached from any unit by its name
    for defined, _ in units:
        fold_local_functions(defined)
        for title, function in defined.items():
            if ":" not in title:
                public[title] = function

    def in_driver(function):
        return function.path is not None and function.path.startswith(driver_dir + os.sep)

    def key(function):
        # The same function's copies in several units (an inline function of a header) are
        # one function; two static functions of one name in two units are two.
        return (function.name, function.path, function.line)

    graph = {}
    for defined, calls in units:
        for function in defined.values():
            if in_driver(function) and function.enclosing is None:
                graph.setdefault(key(function), {})
        for source, target, site in calls:
            caller = defined.get(source)
            callee = defined.get(target) or resolve_alias(target, public)
            if caller is None or callee is None:
                continue
            # A call into a lambda is the code that runs it, not the function it is in.
            if callee.enclosing is not None:
                continue
            caller = root_of(caller)
            if not (in_driver(caller) and in_driver(callee)):
                continue
            graph.setdefault(key(caller), {}).setdefault(key(callee), site)
            graph.setdefault(key(callee), {})
    return graph


def strongly_connected(graph):
    """Tarjan's components, without recursion."""
    index = {}
    low = {}
    on_stack = set()
    stack = []
    components = []
    counter = 0
    for start in graph:
        if start in index:
            continue
        work = [(start, iter(graph[start]))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, successors = work[-1]
            advanced = False
            for successor in successors:
                if successor not in index:
                    index[successor] = low[successor] = counter
                    counter += 1
                    stack.append(successor)
                    on_stack.add(successor)
                    work.append((successor, iter(graph[successor])))
                    advanced = True
                    break
                if successor in on_stack:
                    low[node] = min(low[node], index[successor])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                components.append(component)
    return components


def one_cycle(graph, component):
    """A shortest way round the component, from its first function back to it."""
    members = set(component)
    start = min(component, key=lambda k: (k[1], k[2]))
    previous = {start: None}
    frontier = [start]
    while frontier:
        following = []
        for node in frontier:
            for successor in graph[node]:
                if successor == start:
                    path = [node]
                    while previous[path[-1]] is not None:
                        path.append(previous[path[-1]])
                    return list(reversed(path)) + [start]
                if successor in members and successor not in previous:
                    previous[successor] = node
                    following.append(successor)
        frontier = following
    return [start, start]


def describe(function_key, root):
    name, path, line = function_key
    return f"{name} ({os.path.relpath(path, root)}:{line})"


def cycles_found(graph, root):
    problems = []
    for component in strongly_connected(graph):
        if len(component) == 1 and component[0] not in graph[component[0]]:
            continue
        path = one_cycle(graph, component)
        lines = [f"call cycle among {len(component)} driver function(s):"]
        if len(component) > len(path) - 1:
            others = sorted(set(component) - set(path), key=lambda k: (k[1], k[2]))
            lines.append("  (the cycle's component also holds: " +
                         "; ".join(describe(other, root) for other in others) + ")")
        for caller, callee in zip(path, path[1:]):
            site = graph[caller][callee]
            site_text = os.path.relpath(site, root) if site.startswith(os.sep) else site
            lines.append(f"  {describe(caller, root)}\n    calls {describe(callee, root)}"
                         f" at {site_text}")
        problems.append("\n".join(lines))
    return problems


def long_files(driver_dir, root):
    problems = []
    for entry in sorted(os.listdir(driver_dir)):
        path = os.path.join(driver_dir, entry)
        if not entry.endswith(SOURCE_SUFFIXES) or not os.path.isfile(path):
            continue
        with open(path, encoding="utf-8", errors="replace") as source:
            count = sum(1 for _ in source)
        if count > MAX_LINES:
            problems.append(f"{os.path.relpath(path, root)} has {count} lines (at most "
                            f"{MAX_LINES}): split it by lifetime or concern")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--driver", required=True, help="the driver's source folder")
    parser.add_argument("objects", nargs="+", help="the objects compiled with -fcallgraph-info")
    arguments = parser.parse_args()
    driver_dir = os.path.realpath(arguments.driver)
    root = os.path.dirname(driver_dir)

    ci_paths = [os.path.splitext(obj)[0] + ".ci" for obj in arguments.objects]
    missing = [path for path in ci_paths if not os.path.isfile(path)]
    if missing:
        print("no call graph for: " + ", ".join(missing) +
              " (build the orlenda_callgraph target first)", file=sys.stderr)
        return 2

    graph = build_graph(ci_paths, driver_dir)
    edges = sum(len(callees) for callees in graph.values())
    problems = cycles_found(graph, root) + long_files(driver_dir, root)
    print(f"driver call graph: {len(graph)} functions, {edges} calls, from {len(ci_paths)} "
          f"units; {len(problems)} problem(s)")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
