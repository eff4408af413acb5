// The translation unit that carries the precompiled GoogleTest header.
