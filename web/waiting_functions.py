#!/usr/bin/env python3
"""The functions of the browser's module that can be on the stack while the game waits.

Asyncify lets the module wait for the page (a key, a pause, the storage) by unwinding the stack
and winding it up again, and it has to instrument every function that may be on the stack at
such a wait. Left to itself it counts every indirect call as one that may wait, and every call
through the exception handling's invoke_* as well: nearly every function of the game then
carries the instrumentation, which doubles the module. This script reads the module as
wasm-dis prints it (built without Asyncify, with the functions' names) and follows its calls
more closely:

  - a call through invoke_* (or its legalized import, where an i64 is passed) with a constant
    index calls that function of the table;
  - a virtual call (a load from the object's vtable at offset K) can reach the functions at
    offset K of the module's vtables, which are found in its data;
  - any other indirect call can reach every function of the table of its type.

A function can wait when it calls, in any of these ways, a waiting import or a function that
can wait. The list written is the module's ASYNCIFY_ONLY list, as JSON, with the dynCall_*
functions that Asyncify adds for the invoke_* (every call of the exception handling goes through
one of them) and the characters that emcc's list reading changes ('.') as wildcards.

Indirect calls reach far by this measure, so the functions of the libraries that never call
back into the game (the C library, the strings, containers and paths of the C++ library, the
JSON library...) are named in a list of patterns ('*' for any text; a plain C name stands for
the C library): they are taken to wait for nothing that they call, unless they call a waiting
import themselves (fsync, which syncs the browser's storage, waits).

usage: waiting_functions.py MODULE.wat IMPORT,IMPORT,... NEVER_WAITS.txt LIST.json [NAME...]
       (an IMPORT ending in '*' stands for every import that begins so)
       (each NAME, as wasm-dis spells it, is shown with the calls that make it wait)
"""
import collections
import json
import re
import sys


def unescape_name(name):
    """A name as the module's name section holds it (wasm-dis escapes bytes as \\XX)."""
    return re.sub(r"\\([0-9a-f]{2})", lambda m: chr(int(m.group(1), 16)), name)


def data_bytes(text):
    """The bytes of a data segment's string."""
    out = bytearray()
    i = 0
    simple = {"n": 10, "t": 9, "r": 13, '"': 34, "'": 39, "\\": 92}
    while i < len(text):
        c = text[i]
        if c == "\\":
            pair = text[i + 1:i + 3]
            if re.fullmatch(r"[0-9a-fA-F]{2}", pair):
                out.append(int(pair, 16))
                i += 3
                continue
            out.append(simple.get(text[i + 1], ord(text[i + 1])))
            i += 2
            continue
        out += c.encode("utf-8")
        i += 1
    return bytes(out)


def parse(tokens, at):
    """The s-expression at tokens[at]: (node, next index); a node is a list or an atom."""
    if tokens[at] != "(":
        return tokens[at], at + 1
    node = []
    at += 1
    while tokens[at] != ")":
        child, at = parse(tokens, at)
        node.append(child)
    return node, at + 1


TOKEN = re.compile(r'\(|\)|"(?:[^"\\]|\\.)*"|[^\s()]+')


def signature(text):
    params = " ".join(re.findall(r"\(param (?:\$\S+ )?([^()]*)\)", text)).split()
    results = " ".join(re.findall(r"\(result ([^()]*)\)", text)).split()
    return tuple(params), tuple(results)


def main():
    wat_file, waiting_imports = sys.argv[1], set(sys.argv[2].split(","))
    patterns = [line.strip() for line in open(sys.argv[3]) if line.strip() and not line.startswith("#")]
    never = re.compile("|".join("(?:%s)" % ".*".join(re.escape(p) for p in pattern.split("*"))
                                for pattern in patterns) or "(?!)")
    c_name = re.compile(r"[A-Za-z_][A-Za-z0-9_.]*")

    def never_waits(name):
        name = unescape_name(name)
        if name.startswith("byn$mgfn-shared$"):
            name = name[len("byn$mgfn-shared$"):]
        if c_name.fullmatch(name) and name not in ("main", "__original_main", "__main_argc_argv"):
            return True
        return never.fullmatch(name) is not None
    lines = open(wat_file, encoding="utf-8", errors="replace").read().split("\n")

    types = {}        # type name -> signature
    imports = {}      # function name -> (import base, signature)
    functions = {}    # function name -> signature
    bodies = {}       # function name -> its lines
    table = {}        # index -> function name
    memory = {}       # address -> byte, the data segments
    current = None
    for line in lines:
        if line.startswith(" (type $"):
            m = re.match(r" \(type \$(\S+) \(func(.*)\)\)$", line)
            types[m.group(1)] = signature(m.group(2))
        elif line.startswith(" (import "):
            m = re.match(r' \(import "[^"]*" "([^"]*)" \(func \$(\S+)(.*)\)\)$', line)
            if m:
                imports[m.group(2)] = (m.group(1), signature(m.group(3)))
        elif line.startswith(" (elem "):
            m = re.match(r" \(elem (?:\$\S+ )?\(i32\.const (\d+)\)(?: func)? (.*)\)$", line)
            for k, name in enumerate(re.findall(r"\$(\S+)", m.group(2))):
                table[int(m.group(1)) + k] = name
        elif line.startswith(" (data "):
            m = re.match(r' \(data (?:\$\S+ )?\(i32\.const (\d+)\) "(.*)"\)$', line)
            if m:
                base = int(m.group(1))
                for k, b in enumerate(data_bytes(m.group(2))):
                    memory[base + k] = b
        elif line.startswith(" (func $"):
            m = re.match(r" \(func \$(\S+)(.*)$", line)
            current = m.group(1)
            functions[current] = signature(m.group(2))
            bodies[current] = []
        elif line.startswith(" ("):
            current = None
        elif current is not None:
            bodies[current].append(line)

    # The memory starts zero-filled, and the data segments leave out runs of zeros (a vtable's
    # offset to the top, most often): a byte that no segment gives is a zero.
    lowest, highest = (min(memory), max(memory)) if memory else (0, 0)

    def word(address):
        if address % 4 or address < lowest or address + 3 > highest:
            return None
        return int.from_bytes(bytes(memory.get(address + k, 0) for k in range(4)), "little",
                              signed=True)

    def signature_of(name):
        return functions.get(name) or imports.get(name, (None, None))[1]

    # The vtables' address points: a word of the table's functions, after the offset to the
    # top (zero or a small negative number) and the address of the type's information.
    points = []
    for address in range(lowest - lowest % 4, highest, 4):
        top, info, first = word(address - 8), word(address - 4), word(address)
        if top is None or info is None or first is None:
            continue
        if -65536 <= top <= 0 and lowest <= info <= highest and first in table:
            points.append(address)

    slot_targets = {}

    def virtual_targets(offset):
        if offset not in slot_targets:
            found = set()
            for point in points:
                entries = [word(point + k) for k in range(0, offset + 4, 4)]
                if all(e in table for e in entries):
                    found.add(table[entries[-1]])
            slot_targets[offset] = found
        return slot_targets[offset]

    by_signature = collections.defaultdict(set)
    for name in table.values():
        by_signature[signature_of(name)].add(name)

    def callee_targets(node, sig):
        """What an indirect callee expression can call."""
        if isinstance(node, list) and node and node[0] == "i32.const":
            return {table[int(node[1])]} if int(node[1]) in table else set()
        if isinstance(node, list) and node and node[0] == "i32.load":
            offset = 0
            rest = node[1:]
            while rest and isinstance(rest[0], str):
                if rest[0].startswith("offset="):
                    offset = int(rest[0][len("offset="):])
                rest = rest[1:]
            if rest and isinstance(rest[0], list) and rest[0] and rest[0][0] == "i32.load" and \
                    all(not a.startswith("offset=") for a in rest[0][1:] if isinstance(a, str)):
                return {t for t in virtual_targets(offset) if signature_of(t) == sig}
        return set(by_signature.get(sig, ()))

    calls = collections.defaultdict(set)

    def walk(node, caller):
        if not isinstance(node, list) or not node:
            return
        head = node[0]
        if head in ("call", "return_call"):
            target = node[1][1:]
            invoke = re.fullmatch(r"(?:legalimport\$)?invoke_([vijfd])([ijfd]*)", target)
            if invoke and target in imports:
                # The callee's type is in the name (an i64 is two i32 in a legalized import).
                kinds = {"i": "i32", "j": "i64", "f": "f32", "d": "f64"}
                result, params = invoke.groups()
                sig = (tuple(kinds[k] for k in params), () if result == "v" else (kinds[result],))
                calls[caller] |= callee_targets(node[2], sig)
            else:
                calls[caller].add(target)
        elif head in ("call_indirect", "return_call_indirect"):
            type_name = next(a for a in node if isinstance(a, list) and a[0] == "type")[1][1:]
            calls[caller] |= callee_targets(node[-1], types[type_name])
        for child in node[1:]:
            walk(child, caller)

    sys.setrecursionlimit(100000)
    for name, body in bodies.items():
        tokens = TOKEN.findall("\n".join(body))
        at = 0
        while at < len(tokens):
            node, at = parse(tokens, at)
            walk(node, name)

    callers = collections.defaultdict(set)
    for caller, targets in calls.items():
        for target in targets:
            callers[target].add(caller)
    def waits(name):
        name = name[len("legalimport$"):] if name.startswith("legalimport$") else name
        return any(name == w or (w.endswith("*") and name.startswith(w[:-1]))
                   for w in waiting_imports)

    waiting = {name for name, (base, _) in imports.items() if waits(base) or waits(name)}
    because = {}
    work = list(waiting)
    while work:
        callee = work.pop()
        for caller in callers[callee]:
            # What calls a waiting import itself waits, whatever library it is of (fsync).
            if caller not in waiting and (callee in imports or not never_waits(caller)):
                waiting.add(caller)
                because[caller] = callee
                work.append(caller)
    for name in sys.argv[5:]:
        chain = [name]
        while chain[-1] in because:
            chain.append(because[chain[-1]])
        print(" <- ".join(unescape_name(c)[:90] for c in reversed(chain)), file=sys.stderr)
    names = sorted(unescape_name(name) for name in waiting if name in functions)
    print(f"{len(names)} of {len(functions)} functions can wait", file=sys.stderr)
    with open(sys.argv[4], "w", encoding="utf-8") as out:
        json.dump(["dynCall_*", "legalstub$dynCall_*"] + [name.replace(".", "*") for name in names], out, indent=0)


if __name__ == "__main__":
    main()
