/*
 * The extension _lzh8 under the Python package lzh8 (python/lzh8), which
 * adds the file objects and the command line: liblzh8 (lzh8.h) for Python.
 *
 *   compress(data, /, *, nonstrict=False, threads=0) -> bytes
 *   decompress(data, /) -> bytes
 *   decompress_prefix(data, /) -> (bytes, int)
 *   decoded_size(data, /) -> int
 *   LZH8Decompressor(): decompress(data, max_length=-1), flush(), eof,
 *       unused_data, needs_input, over the library's streaming decoder
 *   Error, error_name(code), OK, E_*, VERSION_*, __version__
 *
 * Every data argument is any object with a C-contiguous buffer (bytes,
 * bytearray, memoryview, mmap, array, NumPy arrays), read in place, never
 * copied. The library works without the interpreter lock, so that Python
 * threads compress and decompress in parallel; the buffers stay exported
 * (a bytearray cannot be resized) until the call returns. A failure of the
 * library raises lzh8.Error with the library's code and report line;
 * arguments of the wrong type or value raise TypeError or ValueError
 * before the library is called.
 */
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <structmember.h>

#include <limits.h>
#include <string.h>

#include <lzh8.h>

typedef struct {
    PyObject *error; /* lzh8.Error */
} module_state;

static module_state *state_of(PyObject *module) { return (module_state *)PyModule_GetState(module); }

/* What each code means, for the text of lzh8.Error. */
static const char *code_meaning(int code) {
    switch (code) {
    case LZH8_E_INVALID_ARGUMENT: return "invalid argument";
    case LZH8_E_TOO_LARGE: return "input too large (2 GiB or more)";
    case LZH8_E_NO_MEMORY: return "out of memory";
    case LZH8_E_OUTPUT_TOO_SMALL: return "output buffer too small";
    case LZH8_E_NOT_LZH8: return "not an LZH8 stream";
    case LZH8_E_TRUNCATED: return "the stream ends before its decoded size (truncated)";
    case LZH8_E_CORRUPT: return "corrupt stream";
    case LZH8_E_UNCODABLE: return "the input's symbol counts need a code the format cannot carry";
    case LZH8_E_IO: return "input or output failed";
    case LZH8_E_INTERNAL: return "internal error";
    default: return "unknown failure";
    }
}

/* Raises lzh8.Error for a failure of the library: str() of it names the
 * code and what it means, then the report line in parentheses, as in
 *     LZH8_E_TRUNCATED: the stream ends before its decoded size (truncated) (file_io.cpp:127:get_32_le:fread: unexpected EOF)
 * its attribute `message` is the report line exactly and `code` the
 * LZH8_E_* code. Returns NULL. */
static PyObject *raise_failure(PyObject *module, const struct lzh8_error *failure) {
    PyObject *type = state_of(module)->error;
    PyObject *message = PyUnicode_DecodeUTF8(failure->message, (Py_ssize_t)strlen(failure->message), "replace");
    PyObject *text = NULL;
    PyObject *code = NULL;
    PyObject *exception = NULL;
    if (message == NULL) return NULL;
    text = PyUnicode_FromFormat("%s: %s (%U)", lzh8_error_name(failure->code), code_meaning(failure->code), message);
    code = PyLong_FromLong(failure->code);
    if (text != NULL && code != NULL) exception = PyObject_CallFunctionObjArgs(type, text, NULL);
    if (exception != NULL && PyObject_SetAttrString(exception, "code", code) == 0 &&
        PyObject_SetAttrString(exception, "message", message) == 0)
        PyErr_SetObject(type, exception);
    Py_XDECREF(exception);
    Py_XDECREF(code);
    Py_XDECREF(text);
    Py_DECREF(message);
    return NULL;
}

/* The thread count: an int of at least 0; counts beyond int are the same
 * request as INT_MAX ("at most n"). Returns -1 with an exception set. */
static int thread_count(PyObject *threads) {
    PyObject *index = NULL;
    long long value = 0;
    int overflow = 0;
    if (threads == NULL) return 0;
    index = PyNumber_Index(threads);
    if (index == NULL) return -1;
    value = PyLong_AsLongLongAndOverflow(index, &overflow);
    Py_DECREF(index);
    if (value == -1 && overflow == 0 && PyErr_Occurred()) return -1;
    if (overflow < 0 || (overflow == 0 && value < 0)) {
        PyErr_SetString(PyExc_ValueError, "threads must not be negative");
        return -1;
    }
    if (overflow > 0 || value > INT_MAX) return INT_MAX;
    return (int)value;
}

PyDoc_STRVAR(compress_doc,
             "compress($module, data, /, *, nonstrict=False, threads=0)\n"
             "--\n"
             "\n"
             "The LZH8 stream of data (any bytes-like object) as bytes: the strict form, as\n"
             "vorpack writes it, or with nonstrict=True the nonstrict form of\n"
             "vorpack_nonstrict. threads=0 uses as many worker threads as the CPUs\n"
             "the process may use, n > 0 at most n; the bytes do not depend on it.\n"
             "Raises lzh8.Error (E_TOO_LARGE for 2 GiB or more, E_NO_MEMORY, ...).");

static PyObject *py_compress(PyObject *module, PyObject *args, PyObject *kwargs) {
    static char *keywords[] = {"", "nonstrict", "threads", NULL};
    Py_buffer data;
    int nonstrict = 0;
    PyObject *threads = NULL;
    struct lzh8_options options;
    struct lzh8_error failure;
    PyObject *out = NULL;
    size_t bound = 0;
    size_t size = 0;
    int code = LZH8_OK;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "y*|$pO:compress", keywords, &data, &nonstrict, &threads))
        return NULL;
    memset(&options, 0, sizeof options);
    options.nonstrict = nonstrict;
    options.threads = thread_count(threads);
    if (options.threads < 0) goto done;
    /* 0 for inputs the library refuses: it then says why, writing nothing. */
    bound = lzh8_compress_bound((size_t)data.len);
    if (bound > (size_t)PY_SSIZE_T_MAX) {
        PyErr_NoMemory();
        goto done;
    }
    out = PyBytes_FromStringAndSize(NULL, (Py_ssize_t)bound);
    if (out == NULL) goto done;
    Py_BEGIN_ALLOW_THREADS
    code = lzh8_compress(data.buf, (size_t)data.len, PyBytes_AS_STRING(out), bound, &size, &options, &failure);
    Py_END_ALLOW_THREADS
    if (code != LZH8_OK) {
        Py_CLEAR(out);
        raise_failure(module, &failure);
        goto done;
    }
    /* The stream fits the bound, so the object only shrinks. */
    if (_PyBytes_Resize(&out, (Py_ssize_t)size) < 0) out = NULL;
done:
    PyBuffer_Release(&data);
    return out;
}

/* Decodes the stream at the start of `object`'s buffer into a new bytes
 * object of the size its header announces, once that size has been
 * checked against the buffer's length (so that a few bytes cannot make it
 * allocate 4 GiB); stores the stream's length in *used. */
static PyObject *decode(PyObject *module, PyObject *object, size_t *used) {
    Py_buffer data;
    struct lzh8_error failure;
    PyObject *out = NULL;
    size_t announced = 0;
    size_t size = 0;
    int code = LZH8_OK;
    if (PyObject_GetBuffer(object, &data, PyBUF_SIMPLE) < 0) return NULL;
    if (lzh8_check_decoded_size(data.buf, (size_t)data.len, &announced, &failure) != LZH8_OK) {
        raise_failure(module, &failure);
        goto done;
    }
    if (announced > (size_t)PY_SSIZE_T_MAX) {
        PyErr_NoMemory();
        goto done;
    }
    out = PyBytes_FromStringAndSize(NULL, (Py_ssize_t)announced);
    if (out == NULL) goto done;
    Py_BEGIN_ALLOW_THREADS
    code = lzh8_decompress_ex(data.buf, (size_t)data.len, PyBytes_AS_STRING(out), announced, used, &size, &failure);
    Py_END_ALLOW_THREADS
    if (code != LZH8_OK) {
        Py_CLEAR(out);
        raise_failure(module, &failure);
    }
done:
    PyBuffer_Release(&data);
    return out;
}

PyDoc_STRVAR(decompress_doc,
             "decompress($module, data, /)\n"
             "--\n"
             "\n"
             "The bytes the LZH8 stream at the start of data decodes to; anything after\n"
             "the stream is ignored. Raises lzh8.Error: E_NOT_LZH8, E_TRUNCATED, and\n"
             "E_CORRUPT also for a header that announces more than a stream of\n"
             "len(data) bytes can hold (refused before anything is allocated).");

static PyObject *py_decompress(PyObject *module, PyObject *data) {
    size_t used = 0;
    return decode(module, data, &used);
}

PyDoc_STRVAR(decompress_prefix_doc,
             "decompress_prefix($module, data, /)\n"
             "--\n"
             "\n"
             "(decoded, used): as decompress, and the number of bytes of data the\n"
             "stream takes, its header, tables and token bits in whole 32-bit words\n"
             "as a compressor writes it (at most len(data)). The next stream of a\n"
             "concatenation begins there.");

static PyObject *py_decompress_prefix(PyObject *module, PyObject *data) {
    size_t used = 0;
    PyObject *out = decode(module, data, &used);
    PyObject *pair = NULL;
    if (out == NULL) return NULL;
    pair = Py_BuildValue("(Nn)", out, (Py_ssize_t)used);
    return pair;
}

PyDoc_STRVAR(decoded_size_doc,
             "decoded_size($module, data, /)\n"
             "--\n"
             "\n"
             "The decoded size that the stream's header announces, from its first 4\n"
             "or 8 bytes alone. Raises lzh8.Error: E_TRUNCATED, E_NOT_LZH8.");

static PyObject *py_decoded_size(PyObject *module, PyObject *object) {
    Py_buffer data;
    struct lzh8_error failure;
    size_t size = 0;
    int code = LZH8_OK;
    if (PyObject_GetBuffer(object, &data, PyBUF_SIMPLE) < 0) return NULL;
    code = lzh8_decoded_size(data.buf, (size_t)data.len, &size, &failure);
    PyBuffer_Release(&data);
    if (code != LZH8_OK) return raise_failure(module, &failure);
    return PyLong_FromSize_t(size);
}

/* ---- LZH8Decompressor ---------------------------------------------------- */

/* One stream decoded in pieces, as lzma.LZMADecompressor and
 * bz2.BZ2Decompressor do: the input given is kept until the decoder takes
 * it, the output comes in pieces of at most max_length. One call at a time
 * runs on an object; the library works without the interpreter lock. */
typedef struct {
    PyObject_HEAD
    struct lzh8_decoder *decoder;
    PyObject *module;      /* for lzh8.Error */
    PyObject *pending;     /* bytes given and not yet taken by the decoder, or NULL */
    PyObject *unused_data; /* bytes after the stream, once eof */
    int eof;
    int needs_input;
    int failed;            /* the decoder's failure stays; further calls raise it again */
    PyThread_type_lock lock;
} decompressor;

/* Takes the object's lock, waiting without the interpreter lock. */
static void lock_decompressor(decompressor *self) {
    if (!PyThread_acquire_lock(self->lock, 0)) {
        Py_BEGIN_ALLOW_THREADS
        PyThread_acquire_lock(self->lock, 1);
        Py_END_ALLOW_THREADS
    }
}

static PyObject *decompressor_new(PyTypeObject *type, PyObject *args, PyObject *kwargs) {
    decompressor *self = NULL;
    PyObject *module = PyType_GetModule(type);
    if (module == NULL) return NULL;
    if (PyTuple_GET_SIZE(args) != 0 || (kwargs != NULL && PyDict_GET_SIZE(kwargs) != 0)) {
        PyErr_SetString(PyExc_TypeError, "LZH8Decompressor() takes no arguments");
        return NULL;
    }
    self = (decompressor *)type->tp_alloc(type, 0);
    if (self == NULL) return NULL;
    self->lock = PyThread_allocate_lock();
    self->decoder = lzh8_decoder_new();
    if (self->lock == NULL || self->decoder == NULL) {
        Py_DECREF(self);
        return PyErr_NoMemory();
    }
    Py_INCREF(module);
    self->module = module;
    self->unused_data = PyBytes_FromStringAndSize(NULL, 0);
    if (self->unused_data == NULL) {
        Py_DECREF(self);
        return NULL;
    }
    self->needs_input = 1;
    return (PyObject *)self;
}

static void decompressor_dealloc(decompressor *self) {
    PyTypeObject *type = Py_TYPE(self);
    lzh8_decoder_free(self->decoder);
    if (self->lock != NULL) PyThread_free_lock(self->lock);
    Py_XDECREF(self->pending);
    Py_XDECREF(self->unused_data);
    Py_XDECREF(self->module);
    type->tp_free((PyObject *)self);
    Py_DECREF(type);
}

/* Runs the decoder over in[0 .. in_size) (NULL and 0: the input is over)
 * into *out from *made on, growing it up to max_length (-1: no limit).
 * Stores the input taken in *taken. Returns -1 with lzh8.Error set. */
static int run_decoder(decompressor *self, const char *in, size_t in_size, size_t *taken, PyObject **out,
                       Py_ssize_t *made, Py_ssize_t max_length) {
    struct lzh8_error failure;
    *taken = 0;
    for (;;) {
        Py_ssize_t room = PyBytes_GET_SIZE(*out) - *made;
        size_t used = 0;
        size_t given = 0;
        int code = LZH8_OK;
        if (room == 0) {
            Py_ssize_t grown = PyBytes_GET_SIZE(*out);
            if (max_length >= 0 && grown >= max_length) return 0;
            grown = grown < 32768 ? 32768 : (grown > PY_SSIZE_T_MAX / 2 ? PY_SSIZE_T_MAX : grown * 2);
            if (max_length >= 0 && grown > max_length) grown = max_length;
            if (_PyBytes_Resize(out, grown) < 0) return -1;
            room = grown - *made;
        }
        Py_BEGIN_ALLOW_THREADS
        code = lzh8_decoder_run(self->decoder, in == NULL ? NULL : in + *taken, in == NULL ? 0 : in_size - *taken,
                                &used, PyBytes_AS_STRING(*out) + *made, (size_t)room, &given, &failure);
        Py_END_ALLOW_THREADS
        *taken += used;
        *made += (Py_ssize_t)given;
        if (code != LZH8_OK) {
            self->failed = 1;
            raise_failure(self->module, &failure);
            return -1;
        }
        if (lzh8_decoder_finished(self->decoder)) {
            self->eof = 1;
            return 0;
        }
        /* Room left over: the decoder waits for input. */
        if ((Py_ssize_t)given < room) return 0;
    }
}

/* Keeps what the decoder did not take of in[taken .. in_size) as the
 * pending input, or, once the stream has ended, as unused_data. */
static int keep_rest(decompressor *self, const char *in, size_t in_size, size_t taken) {
    PyObject *rest = PyBytes_FromStringAndSize(in + taken, (Py_ssize_t)(in_size - taken));
    if (rest == NULL) return -1;
    if (self->eof) {
        Py_SETREF(self->unused_data, rest);
        Py_CLEAR(self->pending);
    } else if (in_size == taken) {
        Py_DECREF(rest);
        Py_CLEAR(self->pending);
    } else {
        Py_XSETREF(self->pending, rest);
    }
    return 0;
}

PyDoc_STRVAR(decompressor_decompress_doc,
             "decompress($self, /, data, max_length=-1)\n"
             "--\n"
             "\n"
             "Decodes data (any bytes-like object) after the input given before, and returns\n"
             "at most max_length bytes of what it decodes to (all when max_length is\n"
             "negative). Input not yet needed is kept for the next call; needs_input is\n"
             "False when output is waiting. After the end of the stream, eof is True and\n"
             "the bytes after it are in unused_data; a further call raises EOFError.\n"
             "Raises lzh8.Error for a damaged stream, and again on every later call.");

static PyObject *decompressor_decompress(decompressor *self, PyObject *args, PyObject *kwargs) {
    static char *keywords[] = {"data", "max_length", NULL};
    Py_buffer data;
    Py_ssize_t max_length = -1;
    PyObject *joined = NULL;
    PyObject *out = NULL;
    const char *in = NULL;
    size_t in_size = 0;
    size_t taken = 0;
    Py_ssize_t made = 0;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "y*|n:decompress", keywords, &data, &max_length)) return NULL;
    lock_decompressor(self);
    if (self->eof) {
        PyErr_SetString(PyExc_EOFError, "End of stream already reached");
        goto done;
    }
    if (self->pending != NULL) {
        joined = PyBytes_FromStringAndSize(NULL, PyBytes_GET_SIZE(self->pending) + data.len);
        if (joined == NULL) goto done;
        memcpy(PyBytes_AS_STRING(joined), PyBytes_AS_STRING(self->pending), (size_t)PyBytes_GET_SIZE(self->pending));
        memcpy(PyBytes_AS_STRING(joined) + PyBytes_GET_SIZE(self->pending), data.buf, (size_t)data.len);
        in = PyBytes_AS_STRING(joined);
        in_size = (size_t)PyBytes_GET_SIZE(joined);
    } else {
        in = data.len == 0 ? "" : (const char *)data.buf;
        in_size = (size_t)data.len;
    }
    out = PyBytes_FromStringAndSize(NULL, 0);
    if (out == NULL) goto done;
    if (run_decoder(self, in, in_size, &taken, &out, &made, max_length) < 0 || keep_rest(self, in, in_size, taken) < 0) {
        Py_CLEAR(out);
        goto done;
    }
    /* Output limited by max_length may leave more waiting. */
    self->needs_input = !self->eof && self->pending == NULL && !(max_length >= 0 && made == max_length);
    if (_PyBytes_Resize(&out, made) < 0) out = NULL;
done:
    PyThread_release_lock(self->lock);
    Py_XDECREF(joined);
    PyBuffer_Release(&data);
    return out;
}

PyDoc_STRVAR(decompressor_flush_doc,
             "flush($self, /)\n"
             "--\n"
             "\n"
             "Says that the input is over and returns the rest of the decoded bytes. Raises\n"
             "lzh8.Error (E_TRUNCATED) when the stream ends before its decoded size; a\n"
             "stream cut inside the padding of its last word is whole. eof is True after.");

static PyObject *decompressor_flush(decompressor *self, PyObject *unused) {
    PyObject *out = NULL;
    PyObject *pending = NULL;
    size_t taken = 0;
    size_t none = 0;
    Py_ssize_t made = 0;
    (void)unused;
    lock_decompressor(self);
    out = PyBytes_FromStringAndSize(NULL, 0);
    if (out == NULL) goto done;
    if (!self->eof) {
        /* What was given and not yet taken goes first, then the end. */
        pending = self->pending;
        self->pending = NULL;
        if (pending != NULL &&
            run_decoder(self, PyBytes_AS_STRING(pending), (size_t)PyBytes_GET_SIZE(pending), &taken, &out, &made, -1) < 0)
            goto failed;
        if (!self->eof && run_decoder(self, NULL, 0, &none, &out, &made, -1) < 0) goto failed;
        self->eof = 1;
        if (pending != NULL && keep_rest(self, PyBytes_AS_STRING(pending), (size_t)PyBytes_GET_SIZE(pending), taken) < 0)
            goto failed;
        self->needs_input = 0;
    }
    if (_PyBytes_Resize(&out, made) < 0) out = NULL;
    goto done;
failed:
    Py_CLEAR(out);
done:
    Py_XDECREF(pending);
    PyThread_release_lock(self->lock);
    return out;
}

static PyMethodDef decompressor_methods[] = {
    {"decompress", (PyCFunction)(void (*)(void))decompressor_decompress, METH_VARARGS | METH_KEYWORDS,
     decompressor_decompress_doc},
    {"flush", (PyCFunction)(void (*)(void))decompressor_flush, METH_NOARGS, decompressor_flush_doc},
    {NULL, NULL, 0, NULL},
};

static PyMemberDef decompressor_members[] = {
    {"eof", T_BOOL, offsetof(decompressor, eof), READONLY, "True once the end of the stream has been reached."},
    {"unused_data", T_OBJECT_EX, offsetof(decompressor, unused_data), READONLY,
     "The bytes given after the end of the stream (empty before it)."},
    {"needs_input", T_BOOL, offsetof(decompressor, needs_input), READONLY,
     "False when decompress() can give more output before it needs more input."},
    {NULL, 0, 0, 0, NULL},
};

PyDoc_STRVAR(decompressor_doc,
             "LZH8Decompressor()\n"
             "--\n"
             "\n"
             "Decodes one LZH8 stream given in pieces, in memory bounded by the format (about\n"
             "270 KiB) rather than by the stream's size.");

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#endif
static PyType_Slot decompressor_slots[] = {
    {Py_tp_new, (void *)decompressor_new},
    {Py_tp_dealloc, (void *)decompressor_dealloc},
    {Py_tp_methods, decompressor_methods},
    {Py_tp_members, decompressor_members},
    {Py_tp_doc, (void *)decompressor_doc},
    {0, NULL},
};
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

static PyType_Spec decompressor_spec = {
    "lzh8.LZH8Decompressor",
    sizeof(decompressor),
    0,
    Py_TPFLAGS_DEFAULT,
    decompressor_slots,
};

PyDoc_STRVAR(error_name_doc,
             "error_name($module, code, /)\n"
             "--\n"
             "\n"
             "The C name of a code, such as 'LZH8_E_TRUNCATED'; 'LZH8_E_UNKNOWN' for others.");

static PyObject *py_error_name(PyObject *module, PyObject *arg) {
    int overflow = 0;
    const long code = PyLong_AsLongAndOverflow(arg, &overflow);
    (void)module;
    if (code == -1 && PyErr_Occurred()) return NULL;
    return PyUnicode_FromString(lzh8_error_name(overflow != 0 || code > INT_MAX || code < INT_MIN ? -1 : (int)code));
}

static PyMethodDef methods[] = {
    {"compress", (PyCFunction)(void (*)(void))py_compress, METH_VARARGS | METH_KEYWORDS, compress_doc},
    {"decompress", py_decompress, METH_O, decompress_doc},
    {"decompress_prefix", py_decompress_prefix, METH_O, decompress_prefix_doc},
    {"decoded_size", py_decoded_size, METH_O, decoded_size_doc},
    {"error_name", py_error_name, METH_O, error_name_doc},
    {NULL, NULL, 0, NULL},
};

PyDoc_STRVAR(error_doc,
             "A failure of liblzh8. `code` is the library's code (lzh8.E_TRUNCATED, ...),\n"
             "`message` exactly the report line that the programs print for the same\n"
             "failure, and str() of the exception names the code and its meaning before\n"
             "that line, e.g.\n"
             "    LZH8_E_TRUNCATED: the stream ends before its decoded size (truncated)\n"
             "    (file_io.cpp:179:get_byte:fread: unexpected EOF)");

/* The codes and version numbers of lzh8.h, each under its C name without
 * the LZH8_ prefix. */
static int add_constants(PyObject *module) {
    static const struct {
        const char *name;
        long value;
    } constants[] = {
        {"OK", LZH8_OK},
        {"E_INVALID_ARGUMENT", LZH8_E_INVALID_ARGUMENT},
        {"E_TOO_LARGE", LZH8_E_TOO_LARGE},
        {"E_NO_MEMORY", LZH8_E_NO_MEMORY},
        {"E_OUTPUT_TOO_SMALL", LZH8_E_OUTPUT_TOO_SMALL},
        {"E_NOT_LZH8", LZH8_E_NOT_LZH8},
        {"E_TRUNCATED", LZH8_E_TRUNCATED},
        {"E_CORRUPT", LZH8_E_CORRUPT},
        {"E_UNCODABLE", LZH8_E_UNCODABLE},
        {"E_IO", LZH8_E_IO},
        {"E_INTERNAL", LZH8_E_INTERNAL},
        {"VERSION_MAJOR", LZH8_VERSION_MAJOR},
        {"VERSION_MINOR", LZH8_VERSION_MINOR},
        {"VERSION_PATCH", LZH8_VERSION_PATCH},
        {"VERSION_NUMBER", LZH8_VERSION_NUMBER},
    };
    size_t i;
    for (i = 0; i < sizeof constants / sizeof constants[0]; i++)
        if (PyModule_AddIntConstant(module, constants[i].name, constants[i].value) < 0) return -1;
    if (PyModule_AddStringConstant(module, "VERSION_STRING", LZH8_VERSION_STRING) < 0) return -1;
    /* The library's own version, which the build links. */
    return PyModule_AddStringConstant(module, "__version__", lzh8_version_string());
}

static int module_exec(PyObject *module) {
    module_state *state = state_of(module);
    /* Class defaults, for an Error raised by Python code. */
    PyObject *defaults = Py_BuildValue("{sOsO}", "code", Py_None, "message", Py_None);
    if (defaults == NULL) return -1;
    state->error = PyErr_NewExceptionWithDoc("lzh8.Error", error_doc, PyExc_Exception, defaults);
    Py_DECREF(defaults);
    if (state->error == NULL) return -1;
    Py_INCREF(state->error);
    if (PyModule_AddObject(module, "Error", state->error) < 0) {
        Py_DECREF(state->error);
        return -1;
    }
    {
        PyObject *type = PyType_FromModuleAndSpec(module, &decompressor_spec, NULL);
        if (type == NULL) return -1;
        if (PyModule_AddObject(module, "LZH8Decompressor", type) < 0) {
            Py_DECREF(type);
            return -1;
        }
    }
    return add_constants(module);
}

static int module_traverse(PyObject *module, visitproc visit, void *arg) {
    Py_VISIT(state_of(module)->error);
    return 0;
}

static int module_clear(PyObject *module) {
    Py_CLEAR(state_of(module)->error);
    return 0;
}

static void module_free(void *module) { module_clear((PyObject *)module); }

/* The C API keeps slot functions as void *: ISO C has no such conversion,
 * every system that Python runs on has it. */
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#endif
static PyModuleDef_Slot slots[] = {
    {Py_mod_exec, (void *)module_exec},
    {0, NULL},
};
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

PyDoc_STRVAR(module_doc,
             "Compression and decompression of the LZH8 format, with liblzh8: the same\n"
             "bytes as the programs vorpack and vorpack_nonstrict write, and the same\n"
             "decoder as vorunpack. Data is any bytes-like object, read in place; the\n"
             "interpreter lock is released while the library works.");

static struct PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT,
    "_lzh8",
    module_doc,
    sizeof(module_state),
    methods,
    slots,
    module_traverse,
    module_clear,
    module_free,
};

PyMODINIT_FUNC PyInit__lzh8(void) { return PyModuleDef_Init(&module_def); }
