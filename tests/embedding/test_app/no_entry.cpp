// A library that loads fine but is no App: it lacks the entry.

extern "C" int quillon_not_an_app() {
    return 0;
}
