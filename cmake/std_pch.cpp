// The library the precompiled standard headers are built with; its object is never linked.
