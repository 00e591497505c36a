#!/usr/bin/env python3
"""Writes the stack's PER type tables (AsnType descriptors) from ASN.1 module files.

Usage: asn1_tables.py <asn1-dir> <out-dir>

Reads the H.225.0, H.235, H.245, H.450 and ROS modules found under <asn1-dir>, keeps every type reachable
from the roots listed in GROUPS and writes, per group, a header declaring the named types and a source file
defining all descriptors. It understands the subset of X.680/X.681/X.683 these modules use: SEQUENCE, SET,
CHOICE, SEQUENCE/SET OF, the simple built-in types, size/value/permitted-alphabet constraints, extension
markers, parameterised types (type parameters are substituted, value-set and object-set parameters ignored
because PER does not see them) and information-object-class fields (carried as open types). Tags are
ignored: the modules used have automatic tags or tags in textual order.
"""

import os
import re
import sys

# Output group -> (namespace, module names, root type names or None for "every type of these modules").
GROUPS = [
    ("h235", ["H235-SECURITY-MESSAGES"], []),
    ("h245", ["MULTIMEDIA-SYSTEM-CONTROL"], ["MultimediaSystemControlMessage", "OpenLogicalChannel"]),
    ("h225", ["H323-MESSAGES"], ["H323-UserInformation", "RasMessage"]),
    ("h450", ["Remote-Operations-Apdus", "H4501-Supplementary-ServiceAPDU-Structure", "Call-Transfer-Operations",
              "Call-Hold-Operations", "Call-Intrusion-Operations", "H4501-General-Error-List",
              "Addressing-Data-Elements", "Manufacturer-specific-service-extension-definition",
              "Remote-Operations-Information-Objects", "H225-generic-parameters-definition",
              "Call-Offer-Operations", "Call-Waiting-Operations"],
     ["H4501SupplementaryService", "ROS", "Code",
      # H.450.2 arguments and results
      "DummyArg", "DummyRes", "CTIdentifyRes", "CTInitiateArg", "CTSetupArg", "CTUpdateArg",
      "SubaddressTransferArg", "CTCompleteArg", "CTActiveArg",
      # H.450.4
      "HoldNotificArg", "RetrieveNotificArg", "RemoteHoldArg", "RemoteHoldRes", "RemoteRetrieveArg",
      "RemoteRetrieveRes",
      # H.450.11
      "CIRequestArg", "CIRequestRes", "CIGetCIPLOptArg", "CIGetCIPLRes", "CIIsOptArg", "CIIsOptRes",
      "CIFrcRelArg", "CIFrcRelOptRes", "CIWobOptArg", "CIWobOptRes", "CISilentArg", "CISilentOptRes",
      "CINotificationArg",
      # notifications the intrusion operations import: cfbOverride, remoteUserAlerting, callWaiting
      "CfbOvrOptArg", "RUAlertOptArg", "CallWaitingArg",
      ]),
]

# Constraints PER applies that the generic reading above cannot see: H.450.1 constrains the invoke
# identifier of an Invoke to its InvokeIdSet (0..65535) through a parameter, and H.323 peers encode it as
# that constrained whole number. (type, component) -> constraint.
FIELD_CONSTRAINTS = {
    ("Remote-Operations-Apdus", "Invoke", "invokeId"): {"lb": 0, "ub": 65535},
}

# Fields of information object classes, as PER sees them.
CLASS_FIELDS = {
    "&operationCode": ("ref", "Code"),
    "&errorCode": ("ref", "Code"),
    "&extensionId": ("prim", "ObjectId"),
    "&id": ("prim", "ObjectId"),
}

CHARSETS = {
    "IA5String": "Ia5", "PrintableString": "Printable", "VisibleString": "Visible", "NumericString": "Numeric",
    "BMPString": "Bmp", "GeneralString": "General", "UTF8String": "Utf8",
}


def strip_comments(text):
    out = []
    for line in text.split("\n"):
        res = ""
        i = 0
        in_comment = False
        in_string = False
        while i < len(line):
            if not in_comment and line[i] == '"':
                in_string = not in_string
                res += line[i]
                i += 1
                continue
            if not in_string and line.startswith("--", i):
                in_comment = not in_comment
                i += 2
                continue
            if not in_comment:
                res += line[i]
            i += 1
        out.append(res)
    text = "\n".join(out)
    return re.sub(r"/\*.*?\*/", " ", text, flags=re.S)


TOKEN = re.compile(r'\s*(::=|\.\.\.|\.\.|\[\[|\]\]|"[^"]*"|-?\d+|&?[A-Za-z][A-Za-z0-9-]*|[{}()\[\],.|^!@:;<>&*+])')


def tokenize(text):
    tokens = []
    pos = 0
    text = text.rstrip()
    while pos < len(text):
        m = TOKEN.match(text, pos)
        if not m:
            raise SyntaxError("cannot tokenize near: " + text[pos:pos + 40])
        tokens.append(m.group(1))
        pos = m.end()
    return tokens


class Node:
    """A type: kind is 'ref', 'prim', 'seq', 'choice', 'seqof', 'enum', 'open', 'param'."""

    def __init__(self, kind, **kw):
        self.kind = kind
        self.name = kw.get("name")          # prim: AsnKind name; ref: referenced name
        self.args = kw.get("args", [])      # ref: actual parameters (Nodes or None)
        self.fields = kw.get("fields", [])  # seq/choice: (name, Node, optional, default); enum: names
        self.root = kw.get("root", 0)
        self.ext = kw.get("ext", False)
        self.element = kw.get("element")
        self.charset = kw.get("charset")
        self.cons = {}                      # lb, ub, ext, alphabet
        self.module = kw.get("module")


class Parser:
    def __init__(self, tokens, module, constants):
        self.t = tokens
        self.i = 0
        self.module = module
        self.constants = constants

    def peek(self, k=0):
        return self.t[self.i + k] if self.i + k < len(self.t) else None

    def next(self):
        tok = self.t[self.i]
        self.i += 1
        return tok

    def expect(self, tok):
        got = self.next()
        if got != tok:
            raise SyntaxError("%s: expected %s, got %s near %s" % (self.module, tok, got, self.t[self.i - 5:self.i + 5]))

    def skip_balanced(self, open_tok, close_tok):
        depth = 0
        while True:
            tok = self.next()
            if tok == open_tok:
                depth += 1
            elif tok == close_tok:
                depth -= 1
                if depth == 0:
                    return

    def skip_value(self):
        if self.peek() == "{":
            self.skip_balanced("{", "}")
            return
        self.next()
        while self.peek() in (":", "."):
            self.next()
            self.next()

    def number(self, tok):
        if re.fullmatch(r"-?\d+", tok):
            return int(tok)
        if tok in self.constants:
            return self.constants[tok]
        return None

    def parse_type(self):
        while self.peek() == "[":
            self.skip_balanced("[", "]")
            if self.peek() in ("IMPLICIT", "EXPLICIT"):
                self.next()
        tok = self.next()
        node = None
        if tok in ("SEQUENCE", "SET"):
            if self.peek() == "{":
                node = self.parse_components("seq")
            else:
                node = Node("seqof", module=self.module)
                if self.peek() == "SIZE":
                    self.next()
                    self.parse_constraint_body(node, in_size=True)
                elif self.peek() == "(":
                    self.parse_constraint(node)
                self.expect("OF")
                if re.fullmatch(r"[a-z][A-Za-z0-9-]*", self.peek()) and self.peek(1) not in (",", "}", "(", "OPTIONAL"):
                    self.next()  # element name
                node.element = self.parse_type()
        elif tok == "CHOICE":
            node = self.parse_components("choice")
        elif tok == "INTEGER":
            node = Node("prim", name="Integer", module=self.module)
            if self.peek() == "{":
                self.skip_balanced("{", "}")
        elif tok == "ENUMERATED":
            node = self.parse_enumerated()
        elif tok == "BOOLEAN":
            node = Node("prim", name="Boolean", module=self.module)
        elif tok == "NULL":
            node = Node("prim", name="Null", module=self.module)
        elif tok == "OBJECT":
            self.expect("IDENTIFIER")
            node = Node("prim", name="ObjectId", module=self.module)
        elif tok == "OCTET":
            self.expect("STRING")
            node = Node("prim", name="OctetString", module=self.module)
        elif tok == "BIT":
            self.expect("STRING")
            node = Node("prim", name="BitString", module=self.module)
            if self.peek() == "{":
                self.skip_balanced("{", "}")
        elif tok in CHARSETS:
            node = Node("prim", name="CharString", charset=CHARSETS[tok], module=self.module)
        elif tok == "TYPE-IDENTIFIER" or (re.fullmatch(r"[A-Z][A-Z0-9-]*", tok) and self.peek() == "."):
            self.expect(".")
            field = self.next()
            if field in CLASS_FIELDS:
                kind, name = CLASS_FIELDS[field]
                node = Node(kind, name=name, module=self.module)
            else:
                node = Node("open", module=self.module)
        elif re.fullmatch(r"[A-Z][A-Za-z0-9-]*", tok):
            node = Node("ref", name=tok, module=self.module)
            if self.peek() == "{":
                node.args = self.parse_actual_params()
        else:
            raise SyntaxError("%s: unexpected %s near %s" % (self.module, tok, self.t[self.i - 5:self.i + 5]))
        while self.peek() == "(":
            self.parse_constraint(node)
        return node

    def parse_actual_params(self):
        self.expect("{")
        args = []
        while True:
            if self.peek() == "{":
                self.skip_balanced("{", "}")
                args.append(None)
            else:
                args.append(self.parse_type())
            tok = self.next()
            if tok == "}":
                return args

    def parse_constraint(self, node):
        self.parse_constraint_body(node, in_size=False)

    def parse_constraint_body(self, node, in_size):
        """Reads one parenthesised constraint into node.cons; PER-invisible parts are skipped."""
        self.expect("(")
        depth = 1
        key_lb, key_ub, key_ext = ("slb", "sub", "sext") if in_size else ("lb", "ub", "ext")
        while depth > 0:
            tok = self.next()
            if tok == "(":
                depth += 1
            elif tok == ")":
                depth -= 1
            elif tok == "{":
                self.i -= 1
                self.skip_balanced("{", "}")
            elif tok == "SIZE":
                self.parse_constraint_body(node, in_size=True)
            elif tok == "FROM":
                self.parse_alphabet(node)
            elif tok == "WITH":
                self.next()
                if self.peek() in ("COMPONENTS", "COMPONENT"):
                    self.next()
                self.skip_balanced("{", "}") if self.peek() == "{" else self.skip_balanced("(", ")")
            elif tok == "CONSTRAINED":
                self.expect("BY")
                self.skip_balanced("{", "}")
            elif tok == "!":
                self.skip_value() if self.peek() != "{" else self.skip_balanced("{", "}")
                while self.peek() == ":":
                    self.next()
                    self.next()
            elif tok == "...":
                if depth == 1:
                    node.cons[key_ext] = True
            elif depth == 1 and self.number(tok) is not None or tok == "MIN":
                lo = self.number(tok)
                if self.peek() == "..":
                    self.next()
                    hi_tok = self.next()
                    hi = None if hi_tok == "MAX" else self.number(hi_tok)
                else:
                    hi = lo
                node.cons[key_lb] = lo
                node.cons[key_ub] = hi
            elif node.kind == "open" and re.fullmatch(r"[A-Z][A-Za-z0-9-]*", tok) and depth == 1:
                node.element = Node("ref", name=tok, module=self.module)

    def parse_alphabet(self, node):
        self.expect("(")
        chars = ""
        depth = 1
        last = None
        while depth > 0:
            tok = self.next()
            if tok == "(":
                depth += 1
            elif tok == ")":
                depth -= 1
            elif tok.startswith('"'):
                s = tok[1:-1]
                if last == "..":
                    start = chars[-1]
                    chars += "".join(chr(c) for c in range(ord(start) + 1, ord(s) + 1))
                else:
                    chars += s
            last = tok
        node.cons["alphabet"] = "".join(sorted(set(chars)))

    def parse_components(self, kind):
        node = Node(kind, module=self.module)
        self.expect("{")
        root, additions = [], []
        ellipses = 0
        while True:
            tok = self.peek()
            if tok == "}":
                self.next()
                break
            if tok == ",":
                self.next()
                continue
            if tok == "...":
                self.next()
                ellipses += 1
                node.ext = True
                if self.peek() == "!":
                    self.next()
                    self.skip_value()
                continue
            if tok in ("[[", "]]"):
                raise SyntaxError("extension addition groups are not supported")
            name = self.next()
            ftype = self.parse_type()
            optional = False
            default = False
            if self.peek() == "OPTIONAL":
                self.next()
                optional = True
            elif self.peek() == "DEFAULT":
                self.next()
                default = True
                optional = True
                if self.peek() == "-":
                    self.next()
                self.skip_value()
            entry = (name, ftype, optional, default)
            (additions if ellipses == 1 else root).append(entry)
        node.fields = root + additions
        node.root = len(root)
        return node

    def parse_enumerated(self):
        node = Node("enum", module=self.module)
        self.expect("{")
        root, additions = [], []
        in_ext = False
        while True:
            tok = self.next()
            if tok == "}":
                break
            if tok == ",":
                continue
            if tok == "...":
                in_ext = True
                node.ext = True
                continue
            value = None
            if self.peek() == "(":
                self.next()
                value = int(self.next())
                self.expect(")")
            (additions if in_ext else root).append((tok, value))
        if any(v is not None for _, v in root):
            # PER numbers the root enumerations in order of their values; unnumbered ones take the gaps.
            used = {v for _, v in root if v is not None}
            nxt = 0
            numbered = []
            for name, v in root:
                if v is None:
                    while nxt in used:
                        nxt += 1
                    v = nxt
                    used.add(v)
                numbered.append((v, name))
            root = [(name, v) for v, name in sorted(numbered)]
        node.fields = [name for name, _ in root] + [name for name, _ in additions]
        node.root = len(root)
        return node


def parse_module(text, types, params, constants):
    tokens = tokenize(strip_comments(text))
    p = Parser(tokens, None, constants)
    name = p.next()
    if p.peek() == "{":
        p.skip_balanced("{", "}")
    while p.next() != "BEGIN":
        pass
    p.module = name
    imports = {}
    while p.peek() != "END":
        tok = p.peek()
        if tok in ("IMPORTS", "EXPORTS"):
            p.next()
            pending = []
            while p.peek() != ";":
                t = p.next()
                if t == "FROM":
                    src = p.next()
                    if p.peek() == "{":
                        p.skip_balanced("{", "}")
                    for n in pending:
                        imports[n] = src
                    pending = []
                elif t not in (",", "{", "}"):
                    pending.append(t)
            p.next()
            continue
        aname = p.next()
        formal = None
        if p.peek() == "{":
            start = p.i
            p.skip_balanced("{", "}")
            formal = []
            current = []
            for tok in p.t[start + 1:p.i - 1] + [","]:
                if tok == ",":
                    formal.append(current[-1] if ":" not in current else None)
                    current = []
                else:
                    current.append(tok)
        if p.peek() == "::=" and re.fullmatch(r"[A-Z][A-Za-z0-9-]*", aname) and p.peek(1) != "CLASS":
            p.next()
            node = p.parse_type()
            types[(name, aname)] = node
            if formal is not None:
                params[(name, aname)] = formal
            continue
        # value, value set, object, object set or class assignment: skipped (constants remembered)
        governor = []
        while p.peek() != "::=":
            governor.append(p.next())
        p.next()
        if p.peek() == "CLASS":
            p.next()
            p.skip_balanced("{", "}")
            if p.peek() == "WITH":
                p.next()
                p.next()
                p.skip_balanced("{", "}")
            continue
        if governor == ["INTEGER"] and re.fullmatch(r"-?\d+", p.peek() or ""):
            constants[aname] = int(p.next())
            continue
        p.skip_value()
    return name, imports


class Generator:
    def __init__(self, types, params, imports):
        self.types = types
        self.params = params
        self.imports = imports
        self.module_group = {}
        for ns, modules, _ in GROUPS:
            for m in modules:
                self.module_group[m] = ns
        self.emitted = {}   # key -> C++ symbol
        self.order = []     # (group, symbol, code, exported, asn_name)
        self.anon_names = set()
        self.aliases = []   # (group, alias symbol, target symbol, asn name)

    def resolve(self, module, name):
        if (module, name) in self.types:
            return (module, name)
        src = self.imports.get(module, {}).get(name)
        if src and (src, name) in self.types:
            return (src, name)
        hits = [k for k in self.types if k[1] == name]
        if len(hits) > 1:
            hits = [k for k in hits if self.group_of(k[0]) == self.group_of(module)]
        if len(hits) == 1:
            return hits[0]
        raise KeyError("%s: cannot resolve %s (%d candidates)" % (module, name, len(hits)))

    def group_of(self, module):
        return self.module_group.get(module, "h450")

    @staticmethod
    def ident(name):
        return name.replace("-", "_")

    def symbol_for(self, key, args_sig=""):
        module, name = key
        base = self.ident(name) + args_sig
        return self.group_of(module), base

    def ref(self, node, subst):
        """Returns the fully qualified C++ symbol of the type a node denotes, emitting it if needed."""
        if node.kind == "ref" and node.name in subst:
            return self.ref(subst[node.name][0], subst[node.name][1])
        if node.kind == "ref" and not node.cons:
            key = self.resolve(node.module, node.name)
            if key in self.params:
                formal = self.params[key]
                args = node.args
                typed = [a for f, a in zip(formal, args) if f is not None and a is not None]
                sig = "".join("_" + self.ident(a.name) if a.kind == "ref" else "_x" for a in typed)
                new_subst = {f: (a, subst) for f, a in zip(formal, args) if f is not None and a is not None}
                return self.emit_named(key, sig, new_subst)
            return self.emit_named(key, "", {})
        return None

    def emit_named(self, key, sig, subst):
        group, sym = self.symbol_for(key, sig)
        full = "%s::%s" % (group, sym)
        if (key, sig) in self.emitted:
            return self.emitted[(key, sig)]
        self.emitted[(key, sig)] = full
        node = self.types[key]
        if node.kind == "ref" and node.name not in subst:
            target_key = self.resolve(node.module, node.name)
            if not node.cons or self.types[target_key].kind == "ref":
                target = self.ref(Node("ref", name=node.name, args=node.args, module=node.module), subst)
                self.emitted[(key, sig)] = target
                self.aliases.append((group, sym, target, key[1]))
                return target
            node = self.merged(node)
        elif node.kind == "ref":
            return self.ref(node, subst)
        code = self.emit_type(node, sym, group, key[1], subst)
        self.order.append((group, sym, code, True, key[1]))
        return full

    def merged(self, node):
        """A copy of the type a constrained reference names, with the reference's constraints added."""
        target = self.types[self.resolve(node.module, node.name)]
        merged = Node(target.kind, name=target.name, fields=target.fields, root=target.root, ext=target.ext,
                      element=target.element, charset=target.charset, module=target.module, args=target.args)
        merged.cons = dict(target.cons)
        merged.cons.update(node.cons)
        return merged

    def anon(self, group, base):
        name = base
        k = 2
        while (group, name) in self.anon_names:
            name = "%s%d" % (base, k)
            k += 1
        self.anon_names.add((group, name))
        return name

    def child(self, node, group, base, subst):
        """Symbol for a component type: a named type, or an anonymous one emitted beside its parent."""
        r = self.ref(node, subst)
        if r:
            return r
        if node.kind == "ref":
            # a reference with its own constraints: a copy of the referenced type's descriptor with them
            if self.types[self.resolve(node.module, node.name)].kind == "ref":
                return self.ref(Node("ref", name=node.name, args=node.args, module=node.module), subst)
            node = self.merged(node)
        sym = self.anon(group, base)
        code = self.emit_type(node, sym, group, base, subst)
        self.order.append((group, sym, code, False, None))
        return "%s::%s" % (group, sym)

    def emit_type(self, node, sym, group, asn_name, subst):
        c = node.cons
        parts = ['.name = "%s"' % asn_name]
        pre = ""
        if node.kind == "prim":
            kind = node.name
        elif node.kind == "open":
            kind = "OpenType"
            if node.element is not None:
                parts.append(".element = &%s" % self.child(node.element, group, sym + "_contents", subst))
        elif node.kind == "seq" or node.kind == "choice":
            kind = "Sequence" if node.kind == "seq" else "Choice"
            entries = []
            for fname, ftype, optional, default in node.fields:
                fsym = self.child(ftype, group, sym + "_" + self.ident(fname), subst)
                flags = "kOptional" if optional else "0"
                if default:
                    flags = "kOptional | kDefault"
                entries.append('{"%s", &%s, %s}' % (fname, fsym, flags))
            if entries:
                pre = "const AsnField %s_fields[] = {\n    %s};\n" % (sym, ",\n    ".join(entries))
                parts.append(".fields = %s_fields" % sym)
            parts.append(".rootCount = %d" % node.root)
            parts.append(".count = %d" % len(node.fields))
            if node.ext:
                parts.insert(1, ".extensible = true")
        elif node.kind == "enum":
            kind = "Enumerated"
            entries = ['{"%s", nullptr, 0}' % n for n in node.fields]
            pre = "const AsnField %s_items[] = {\n    %s};\n" % (sym, ",\n    ".join(entries))
            parts.append(".fields = %s_items" % sym)
            parts.append(".rootCount = %d" % node.root)
            parts.append(".count = %d" % len(node.fields))
            if node.ext:
                parts.insert(1, ".extensible = true")
        elif node.kind == "seqof":
            kind = "SequenceOf"
            parts.append(".element = &%s" % self.child(node.element, group, sym + "_element", subst))
        else:
            raise ValueError(node.kind)
        parts.insert(1, ".kind = AsnKind::%s" % kind)
        if kind == "Integer":
            ext, lb, ub = c.get("ext"), c.get("lb"), c.get("ub")
        else:
            ext, lb, ub = c.get("sext"), c.get("slb"), c.get("sub")
        extra = []
        if ext and kind not in ("Sequence", "Choice", "Enumerated"):
            extra.append(".extensible = true")
        if lb is not None:
            extra += [".hasLb = true"]
        if ub is not None:
            extra += [".hasUb = true"]
        if lb is not None:
            extra += [".lb = %d" % lb]
        if ub is not None:
            extra += [".ub = %d" % ub]
        parts[2:2] = extra
        if kind == "CharString":
            parts.append(".charSet = CharSet::%s" % node.charset)
            if "alphabet" in c:
                parts.append('.alphabet = "%s"' % c["alphabet"].replace("\\", "\\\\").replace('"', '\\"'))
        order = [".name", ".kind", ".extensible", ".hasLb", ".hasUb", ".lb", ".ub", ".fields", ".rootCount",
                 ".count", ".element", ".charSet", ".alphabet"]
        parts.sort(key=lambda s: order.index(s.split(" ")[0]))
        return pre + "const AsnType %s{%s};\n" % (sym, ", ".join(parts))


def main():
    src, out = sys.argv[1], sys.argv[2]
    types, params, imports, constants = {}, {}, {}, {}
    for root, _, files in os.walk(src):
        for f in sorted(files):
            if f.endswith(".asn"):
                with open(os.path.join(root, f), encoding="utf-8", errors="replace") as fh:
                    text = fh.read()
                module = tokenize(strip_comments(text))[0]
                if any(module in mods for _, mods, _ in GROUPS):
                    name, imp = parse_module(text, types, params, constants)
                    imports[name] = imp
    for (module, name, field), cons in FIELD_CONSTRAINTS.items():
        for fname, ftype, _, _ in types[(module, name)].fields:
            if fname == field:
                ftype.cons.update(cons)
    gen = Generator(types, params, imports)
    for ns, modules, roots in GROUPS:
        for r in roots:
            for m in modules:
                if (m, r) in types:
                    gen.emit_named((m, r), "", {})
                    break
            else:
                raise KeyError("root %s not found" % r)

    for ns, _, _ in GROUPS:
        entries = [e for e in gen.order if e[0] == ns]
        header = ["// h323stack/%s_types.h - PER type tables of the %s types the stack speaks (generated by" % (ns, ns.upper()),
                  "// gen/asn1_tables.py from the ITU-T ASN.1 modules; regenerate rather than edit).",
                  "#pragma once", "", '#include "h323stack/asn_type.h"']
        for other, _, _ in GROUPS:
            if other == ns:
                break
            if any(a[0] == ns and a[2].startswith(other + "::") for a in gen.aliases):
                header.append('#include "h323stack/%s_types.h"' % other)
        header += ["", "namespace h323::%s {" % ns, ""]
        for _, sym, code, exported, asn in sorted(entries, key=lambda e: e[1]):
            if exported:
                header.append("extern const AsnType %s;  // %s" % (sym, asn))
        aliases = sorted(a for a in gen.aliases if a[0] == ns)
        if aliases:
            header.append("")
        for _, sym, target, asn in aliases:
            header.append("inline constexpr const AsnType& %s = %s;  // %s" % (sym, target, asn))
        header += ["", "}  // namespace h323::%s" % ns, ""]
        with open(os.path.join(out, "%s_types.h" % ns), "w") as fh:
            fh.write("\n".join(header))
        body = ["// Generated by gen/asn1_tables.py; regenerate rather than edit.",
                '#include "h323stack/%s_types.h"' % ns]
        for other, _, _ in GROUPS:
            if other != ns:
                body.append('#include "h323stack/%s_types.h"' % other)
        body += ["", "namespace h323::%s {" % ns, "", "namespace {"]
        for _, sym, code, exported, _ in entries:
            if not exported:
                body.append("extern const AsnType %s;" % sym)
        body += ["}  // namespace", ""]
        for _, sym, code, exported, _ in entries:
            if exported:
                body.append(code)
            else:
                body.append("namespace {\n" + code + "}  // namespace\n")
        body += ["}  // namespace h323::%s" % ns, ""]
        with open(os.path.join(out, "%s_types.cpp" % ns), "w") as fh:
            fh.write("\n".join(body))
    print("types:", {ns: sum(1 for e in gen.order if e[0] == ns) for ns, _, _ in GROUPS})


if __name__ == "__main__":
    main()
