/*
 * Drives a real JVM through JNI and Java reflection. A call gets the current thread's JNIEnv,
 * opens a frame for local references, finds the class, picks a member whose parameters fit the
 * arguments, converts those arguments, runs the typed JNI call and turns the outcome into a
 * JavaValue or a JavaError. The reflection table and the native methods are set up by the first
 * bridge constructed, and the member lookups rely on them. Objects leave a call as global
 * references, while C++ tasks stay in a table here and Java holds their numbers.
 */
#include "engine/java/JniBridge.h"

#include <dlfcn.h>
#include <jni.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <utility>

#include "engine/core/Log.h"
#include "engine/java/JavaMessages.h"
#include "engine/java/JniText.h"

namespace keel::engine {
namespace {

constexpr jint kJniVersion = JNI_VERSION_10;
constexpr jint kStaticModifier = 0x0008;  // java.lang.reflect.Modifier.STATIC

// Threads the bridge attached itself are detached when they end.
struct AttachedThread {
    // Set by EnvOf only after it attached the thread itself; a thread that the JVM or other code
    // attached leaves this null and is not detached here.
    JavaVM* vm = nullptr;
    ~AttachedThread() {
        if (vm != nullptr) vm->DetachCurrentThread();
    }
};
thread_local AttachedThread attachedThread;

// Gets the JNIEnv of the calling thread, attaching the thread when the JVM does not know it yet. A
// JNIEnv belongs to one thread, so long-lived objects keep the JavaVM and come here for the
// environment each time.
JNIEnv* EnvOf(JavaVM* vm) {
    void* env = nullptr;
    const jint state = vm->GetEnv(&env, kJniVersion);
    if (state == JNI_OK) return static_cast<JNIEnv*>(env);
    if (state != JNI_EDETACHED) throw JavaError("the JVM does not support JNI version 10");
    JavaVMAttachArgs args{kJniVersion, nullptr, nullptr};
    if (vm->AttachCurrentThread(&env, &args) != JNI_OK) throw JavaError("this thread could not attach to the JVM");
    attachedThread.vm = vm;
    return static_cast<JNIEnv*>(env);
}

// Local references made during one bridge call are released together when it returns.
class LocalFrame {
public:
    explicit LocalFrame(JNIEnv* env) : env_(env) {
        // Asks for room for at least 64 local references. Without a frame, references made on an
        // attached native thread would pile up until it detaches.
        if (env_->PushLocalFrame(64) != JNI_OK) throw JavaError("out of JVM local references");
    }
    // Passing nullptr carries no reference out of the frame, so whatever must survive has to be a
    // global reference or copied C++ data by then.
    ~LocalFrame() { env_->PopLocalFrame(nullptr); }
    LocalFrame(const LocalFrame&) = delete;
    LocalFrame& operator=(const LocalFrame&) = delete;

private:
    JNIEnv* env_;
};

class JniObject final : public JavaObjectImpl {
public:
    // A local reference dies with its frame and belongs to one thread; the global one lets the
    // handle outlive the call and move between threads.
    JniObject(JavaVM* vm, JNIEnv* env, jobject local) : vm_(vm), global_(env->NewGlobalRef(local)) {}
    ~JniObject() override {
        try {
            // The last copy may be dropped on a thread that has not met the JVM before, so the
            // environment is looked up here. The catch is needed because an exception leaving a
            // destructor ends the process.
            EnvOf(vm_)->DeleteGlobalRef(global_);
        } catch (const JavaError&) {
            // The thread cannot attach (the JVM is going away): nothing left to release.
        }
    }
    JniObject(const JniObject&) = delete;
    JniObject& operator=(const JniObject&) = delete;

    std::string ClassName() const override;
    jobject Get() const { return global_; }

private:
    JavaVM* vm_;
    jobject global_;
};

// The reflection entry points the bridge resolves members with, looked up once.
struct Reflection {
    // Global references: they keep these classes loaded, which keeps the method ids below valid,
    // and they can be used on any thread.
    jclass classClass, stringClass, methodClass, constructorClass, fieldClass, objectClass;
    jmethodID getName, isPrimitive, getMethods, getConstructors, getField, methodName, methodParameters, methodReturn,
        methodModifiers, constructorParameters, fieldType, fieldModifiers, toString, getClass;
};

jclass GlobalClass(JNIEnv* env, const char* name) {
    jclass local = env->FindClass(name);
    if (local == nullptr) {
        env->ExceptionClear();
        throw JavaError(std::string("no Java class ") + name);
    }
    auto global = static_cast<jclass>(env->NewGlobalRef(local));
    env->DeleteLocalRef(local);
    return global;
}

Reflection LoadReflection(JNIEnv* env) {
    Reflection r{};
    r.classClass = GlobalClass(env, "java/lang/Class");
    r.stringClass = GlobalClass(env, "java/lang/String");
    r.methodClass = GlobalClass(env, "java/lang/reflect/Method");
    r.constructorClass = GlobalClass(env, "java/lang/reflect/Constructor");
    r.fieldClass = GlobalClass(env, "java/lang/reflect/Field");
    r.objectClass = GlobalClass(env, "java/lang/Object");
    r.getName = env->GetMethodID(r.classClass, "getName", "()Ljava/lang/String;");
    r.isPrimitive = env->GetMethodID(r.classClass, "isPrimitive", "()Z");
    r.getMethods = env->GetMethodID(r.classClass, "getMethods", "()[Ljava/lang/reflect/Method;");
    r.getConstructors = env->GetMethodID(r.classClass, "getConstructors", "()[Ljava/lang/reflect/Constructor;");
    r.getField = env->GetMethodID(r.classClass, "getField", "(Ljava/lang/String;)Ljava/lang/reflect/Field;");
    r.methodName = env->GetMethodID(r.methodClass, "getName", "()Ljava/lang/String;");
    r.methodParameters = env->GetMethodID(r.methodClass, "getParameterTypes", "()[Ljava/lang/Class;");
    r.methodReturn = env->GetMethodID(r.methodClass, "getReturnType", "()Ljava/lang/Class;");
    r.methodModifiers = env->GetMethodID(r.methodClass, "getModifiers", "()I");
    r.constructorParameters = env->GetMethodID(r.constructorClass, "getParameterTypes", "()[Ljava/lang/Class;");
    r.fieldType = env->GetMethodID(r.fieldClass, "getType", "()Ljava/lang/Class;");
    r.fieldModifiers = env->GetMethodID(r.fieldClass, "getModifiers", "()I");
    r.toString = env->GetMethodID(r.objectClass, "toString", "()Ljava/lang/String;");
    r.getClass = env->GetMethodID(r.objectClass, "getClass", "()Ljava/lang/Class;");
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
        throw JavaError("the JVM lacks the reflection methods the bridge uses");
    }
    return r;
}

Reflection* reflection = nullptr;  // set once the JVM is up; the JVM outlives every bridge

// Reads UTF-16 and converts it here because JNI's own UTF functions use modified UTF-8, which
// encodes characters beyond U+FFFF differently. A null string becomes an empty one, so the two
// cannot be told apart afterwards.
std::string Text(JNIEnv* env, jstring text) {
    if (text == nullptr) return {};
    const jsize length = env->GetStringLength(text);
    const jchar* chars = env->GetStringChars(text, nullptr);
    std::string utf8 = Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(chars), length));
    env->ReleaseStringChars(text, chars);
    return utf8;
}

// Returns a local reference, which lives until the caller's LocalFrame closes.
jstring JavaString(JNIEnv* env, std::string_view utf8) {
    const std::u16string utf16 = Utf8ToUtf16(utf8);
    jstring text = env->NewString(reinterpret_cast<const jchar*>(utf16.data()), static_cast<jsize>(utf16.size()));
    if (text == nullptr) throw JavaError("out of JVM memory for a string");
    return text;
}

// Turns a pending Java exception into a JavaError: "<what>: <the exception's toString()>".
void ThrowPending(JNIEnv* env, const std::string& what) {
    if (!env->ExceptionCheck()) return;
    jthrowable thrown = env->ExceptionOccurred();
    // Few JNI functions may be called while an exception is pending, so it is cleared before
    // toString is called.
    env->ExceptionClear();
    auto text = static_cast<jstring>(env->CallObjectMethod(thrown, reflection->toString));
    // toString is Java code too and may throw; its own exception is then replaced by a plain text
    // and cleared below.
    std::string description = env->ExceptionCheck() ? "an exception" : Text(env, text);
    env->ExceptionClear();
    throw JavaError(what + ": " + description);
}

// Class.getName gives dotted names for classes, such as java.lang.String, and the keyword for
// primitives, such as int. The comparisons in Fits, CallTyped and GetStatic rely on that.
std::string ClassNameOf(JNIEnv* env, jclass type) {
    auto name = static_cast<jstring>(env->CallObjectMethod(type, reflection->getName));
    ThrowPending(env, "Class.getName");
    return Text(env, name);
}

// Reports the object's runtime class, not the type that a method declared as its result.
std::string JniObject::ClassName() const {
    JNIEnv* env = EnvOf(vm_);
    LocalFrame frame(env);
    auto type = static_cast<jclass>(env->CallObjectMethod(global_, reflection->getClass));
    ThrowPending(env, "Object.getClass");
    return ClassNameOf(env, type);
}

// JNI wants slashes: keel.player.KeelPlayer becomes keel/player/KeelPlayer. The result is a local
// reference, so callers open a LocalFrame first. On failure the pending Java exception is cleared,
// because the JavaError takes its place.
jclass FindClass(JNIEnv* env, std::string_view className) {
    std::string slashed(className);
    for (char& c : slashed)
        if (c == '.') c = '/';
    jclass type = env->FindClass(slashed.c_str());
    if (type == nullptr) {
        env->ExceptionClear();
        throw JavaError("no Java class " + std::string(className));
    }
    return type;
}

// Lends the global reference without adding one, so it is valid only while a copy of object
// exists. A handle made by another backend has no Java object behind it and throws.
jobject ObjectOf(const JavaObject& object) {
    if (object.IsNull()) return nullptr;
    auto* impl = dynamic_cast<JniObject*>(object.Impl());
    if (impl == nullptr) throw JavaError("not an object of the JNI bridge: " + object.ClassName());
    return impl->Get();
}

// One parameter: a primitive type by name, or a reference type.
struct Parameter {
    std::string primitive;  // empty for reference types
    // A local reference, usable only inside the frame in which Parameters made it.
    jclass type = nullptr;
};

std::vector<Parameter> Parameters(JNIEnv* env, jobjectArray types) {
    std::vector<Parameter> parameters;
    const jsize count = env->GetArrayLength(types);
    for (jsize i = 0; i < count; ++i) {
        auto type = static_cast<jclass>(env->GetObjectArrayElement(types, i));
        const bool primitive = env->CallBooleanMethod(type, reflection->isPrimitive) != JNI_FALSE;
        parameters.push_back({primitive ? ClassNameOf(env, type) : std::string(), type});
    }
    return parameters;
}

// Primitives match exactly: 7 fits int but neither long nor java.lang.Integer, and true fits
// boolean but not java.lang.Boolean. A string fits String, CharSequence or Object, since String is
// assignable to each.
bool Fits(JNIEnv* env, const Parameter& parameter, const JavaValue& arg) {
    const bool reference = parameter.primitive.empty();
    if (arg.IsNull()) return reference;
    if (arg.IsBool()) return parameter.primitive == "boolean";
    if (arg.IsInt()) return parameter.primitive == "int";
    if (arg.IsString()) return reference && env->IsAssignableFrom(reflection->stringClass, parameter.type) != JNI_FALSE;
    // A null object does not get this far, because JavaValue stores it as null.
    return reference && env->IsInstanceOf(ObjectOf(arg.AsObject()), parameter.type) != JNI_FALSE;
}

bool FitsAll(JNIEnv* env, const std::vector<Parameter>& parameters, std::span<const JavaValue> args) {
    // The counts must agree, so a varargs method takes its trailing array as a single argument.
    if (parameters.size() != args.size()) return false;
    for (size_t i = 0; i < args.size(); ++i)
        if (!Fits(env, parameters[i], args[i])) return false;
    return true;
}

// Sets one union member per argument. The fit must have been checked before, because JNI reads
// each jvalue by the method's declared type. A null argument takes the last branch and becomes a
// null reference. Strings made here are local references of the caller's current frame.
std::vector<jvalue> Arguments(JNIEnv* env, std::span<const JavaValue> args) {
    std::vector<jvalue> values(args.size());
    for (size_t i = 0; i < args.size(); ++i) {
        const JavaValue& arg = args[i];
        if (arg.IsBool())
            values[i].z = arg.AsBool() ? JNI_TRUE : JNI_FALSE;
        else if (arg.IsInt())
            values[i].i = arg.AsInt();
        else if (arg.IsString())
            values[i].l = JavaString(env, arg.AsString());
        else
            values[i].l = ObjectOf(arg.AsObject());
    }
    return values;
}

// Builds the text for failed lookups, for example a.B.f(int, null, String). An object argument is
// shown by its runtime class.
std::string Describe(std::string_view className, std::string_view member, std::span<const JavaValue> args) {
    std::string text = std::string(className) + "." + std::string(member) + "(";
    for (size_t i = 0; i < args.size(); ++i) {
        if (i > 0) text += ", ";
        const JavaValue& arg = args[i];
        text += arg.IsNull()     ? "null"
                : arg.IsBool()   ? "boolean"
                : arg.IsInt()    ? "int"
                : arg.IsString() ? "String"
                                 : arg.AsObject().ClassName();
    }
    return text + ")";
}

struct Method {
    jmethodID id = nullptr;
    std::string result;  // the primitive result type's name, or empty for a reference
};

// Class.getMethods lists the public methods, inherited ones included. The first whose name, static
// flag and parameters fit wins, with no ranking by closeness: if f(Object) and f(String) both
// exist, a string argument gets whichever the JVM lists first.
Method ResolveMethod(JNIEnv* env, jclass type, std::string_view className, std::string_view name, bool isStatic,
                     std::span<const JavaValue> args) {
    auto methods = static_cast<jobjectArray>(env->CallObjectMethod(type, reflection->getMethods));
    ThrowPending(env, "Class.getMethods");
    const jsize count = env->GetArrayLength(methods);
    for (jsize i = 0; i < count; ++i) {
        // A frame per candidate keeps references from adding up over a class with hundreds of
        // methods.
        LocalFrame candidate(env);
        jobject method = env->GetObjectArrayElement(methods, i);
        const bool nameMatches =
            Text(env, static_cast<jstring>(env->CallObjectMethod(method, reflection->methodName))) == name;
        const bool staticMatches =
            ((env->CallIntMethod(method, reflection->methodModifiers) & kStaticModifier) != 0) == isStatic;
        if (nameMatches && staticMatches) {
            auto parameters = static_cast<jobjectArray>(env->CallObjectMethod(method, reflection->methodParameters));
            if (FitsAll(env, Parameters(env, parameters), args)) {
                auto result = static_cast<jclass>(env->CallObjectMethod(method, reflection->methodReturn));
                const bool primitive = env->CallBooleanMethod(result, reflection->isPrimitive) != JNI_FALSE;
                // The method id and the copied type name are not local references, so they survive
                // the closing of the candidate's frame.
                return {env->FromReflectedMethod(method), primitive ? ClassNameOf(env, result) : std::string()};
            }
        }
    }
    ThrowPending(env, "Java reflection");
    throw JavaError(std::string("no Java ") + (isStatic ? "static method " : "method ") +
                    Describe(className, name, args));
}

// Resolved methods by class, name, static-ness and argument kinds (an object argument by its
// class), so that reflection runs once per call shape. Method ids stay valid while their class is
// loaded, and the bridge's classes come from the system class loader, which never unloads them.
std::string CallShape(JNIEnv* env, std::string_view className, std::string_view name, bool isStatic,
                      std::span<const JavaValue> args) {
    // A static call of f(7, "a", null) on a.B gives the key "static a.B.f I S N".
    std::string shape = std::string(isStatic ? "static " : "") + std::string(className) + "." + std::string(name);
    for (const JavaValue& arg : args) {
        if (arg.IsObject()) {
            jclass type = env->GetObjectClass(ObjectOf(arg.AsObject()));
            shape += " L" + ClassNameOf(env, type);
            env->DeleteLocalRef(type);
        } else {
            shape += arg.IsNull() ? " N" : arg.IsBool() ? " Z" : arg.IsInt() ? " I" : " S";
        }
    }
    return shape;
}

Method FindMethod(JNIEnv* env, jclass type, std::string_view className, std::string_view name, bool isStatic,
                  std::span<const JavaValue> args) {
    static std::mutex mutex;
    static std::map<std::string, Method, std::less<>> resolved;
    const std::string shape = CallShape(env, className, name, isStatic, args);
    {
        std::lock_guard lock(mutex);
        if (const auto found = resolved.find(shape); found != resolved.end()) return found->second;
    }
    // The lock is not held during reflection, which calls into the JVM. Two threads may therefore
    // resolve the same shape at once; emplace then keeps the first entry.
    const Method method = ResolveMethod(env, type, className, name, isStatic, args);
    std::lock_guard lock(mutex);
    // A failed lookup throws before this line, so misses are not remembered and are searched for
    // again next time.
    resolved.emplace(shape, method);
    return method;
}

// Strings are copied out as text; other objects get a new global reference. Two results for the
// same Java object are therefore separate handles and compare unequal, since JavaObject compares
// its impl pointers.
JavaValue Result(JavaVM* vm, JNIEnv* env, jobject result) {
    if (result == nullptr) return {};
    if (env->IsInstanceOf(result, reflection->stringClass) != JNI_FALSE) return Text(env, static_cast<jstring>(result));
    return JavaObject(std::make_shared<JniObject>(vm, env, result));
}

// Runs the typed JNI call for the method's result type; calls holds the static or the instance
// forms.
template <class Calls>
JavaValue CallTyped(JavaVM* vm, JNIEnv* env, const Method& method, const std::string& what, const Calls& calls) {
    const std::string& type = method.result;
    if (type == "void") {
        calls.Void();
        ThrowPending(env, what);
        return {};
    }
    if (type == "boolean") {
        const bool result = calls.Boolean() != JNI_FALSE;
        // With an exception pending the returned value means nothing, so the check comes before
        // the value is used, here and in the other branches.
        ThrowPending(env, what);
        return JavaValue(result);
    }
    if (type == "int" || type == "short" || type == "byte" || type == "char") {
        const auto result = static_cast<int32_t>(calls.Int());
        ThrowPending(env, what);
        return JavaValue(result);
    }
    if (type.empty()) {
        jobject result = calls.Object();
        ThrowPending(env, what);
        return Result(vm, env, result);
    }
    // Reached for long, float and double results before anything was called, so the Java method
    // has not run.
    throw JavaError(what + " returns " + type + ", which the bridge does not carry");
}

// The tasks behind NativeRunnable objects, by number.
struct Tasks {
    std::mutex mutex;
    std::map<jlong, std::function<void()>> byId;
    // Read and advanced under the mutex, so that no two tasks share a number.
    jlong next = 1;
};
// One table for the whole process, because the native callbacks receive a number and no bridge.
Tasks& RunnableTasks() {
    static Tasks tasks;
    return tasks;
}

void JNICALL SendMessage(JNIEnv* env, jclass /*player*/, jstring objectName, jstring method, jstring argument) {
    // Runs on whichever thread Java calls from, so it just copies the texts and posts them; the
    // scene is touched later, during delivery. Null strings arrive as empty ones.
    JavaMessages::Post({Text(env, objectName), Text(env, method), Text(env, argument)});
}

void JNICALL RunTask(JNIEnv* /*env*/, jclass /*runnable*/, jlong id) {
    std::function<void()> task;
    {
        std::lock_guard lock(RunnableTasks().mutex);
        const auto found = RunnableTasks().byId.find(id);
        if (found == RunnableTasks().byId.end()) return;
        // Copied so that the task runs without the lock: it may create Runnables, or have its own
        // entry released, while it runs. The entry stays in the table until release, so Java may
        // run it more than once.
        task = found->second;
    }
    // Nothing may unwind through the JVM (a C++ exception crossing a JNI frame ends the process):
    // a failing task is logged here, whatever it threw.
    try {
        task();
    } catch (const std::exception& error) {
        Log::Error(std::string("a task run from Java failed: ") + error.what());
    } catch (...) {
        Log::Error("a task run from Java failed: it threw something that is not a std::exception");
    }
}

void JNICALL ReleaseTask(JNIEnv* /*env*/, jclass /*runnable*/, jlong id) {
    std::lock_guard lock(RunnableTasks().mutex);
    // Drops the table's task and what it captured; a run already under way holds its own copy and
    // finishes.
    RunnableTasks().byId.erase(id);
}

// Binds Java's native methods to the functions above. Each descriptor must agree with its function
// by hand, because the cast to void* hides the types: (J)V is one long and no result, matching the
// jlong id. The reflection table must be set by now, since ThrowPending reads it.
void RegisterNatives(JNIEnv* env) {
    LocalFrame frame(env);
    jclass player = FindClass(env, kJavaPlayerClass);
    JNINativeMethod playerMethods[] = {{const_cast<char*>("sendMessage"),
                                        const_cast<char*>("(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V"),
                                        reinterpret_cast<void*>(&SendMessage)}};
    env->RegisterNatives(player, playerMethods, 1);
    ThrowPending(env, "registering KeelPlayer.sendMessage");
    jclass runnable = FindClass(env, "keel.player.NativeRunnable");
    JNINativeMethod runnableMethods[] = {
        {const_cast<char*>("run"), const_cast<char*>("(J)V"), reinterpret_cast<void*>(&RunTask)},
        {const_cast<char*>("release"), const_cast<char*>("(J)V"), reinterpret_cast<void*>(&ReleaseTask)}};
    env->RegisterNatives(runnable, runnableMethods, 2);
    ThrowPending(env, "registering NativeRunnable");
}

// Takes the first non-empty choice of the caller's value, the environment variable and the
// default. A variable set to an empty string counts as unset.
std::string FromEnvironment(const char* name, const std::string& given, const char* built) {
    if (!given.empty()) return given;
    if (const char* value = std::getenv(name); value != nullptr && *value != '\0') return value;
    return built;
}

JavaVM* StartJvm(const JvmOptions& options) {
#ifdef KEEL_LIBJVM_PATH
    const std::string libjvm = FromEnvironment("KEEL_LIBJVM", options.libjvm, KEEL_LIBJVM_PATH);
    const std::string playerJar = FromEnvironment("KEEL_PLAYER_JAR", options.playerJar, KEEL_JAVA_PLAYER_JAR);
#else
    const std::string libjvm = FromEnvironment("KEEL_LIBJVM", options.libjvm, "libjvm.so");
    const std::string playerJar = FromEnvironment("KEEL_PLAYER_JAR", options.playerJar, "keel-player.jar");
#endif
    // Kept loaded for the life of the process: the JVM cannot be unloaded.
    void* library = dlopen(libjvm.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (library == nullptr) throw JavaError("cannot load the JVM " + libjvm + ": " + dlerror());
    using GetCreated = jint(JNICALL*)(JavaVM**, jsize, jsize*);
    using Create = jint(JNICALL*)(JavaVM**, void**, void*);
    auto getCreated = reinterpret_cast<GetCreated>(dlsym(library, "JNI_GetCreatedJavaVMs"));
    auto create = reinterpret_cast<Create>(dlsym(library, "JNI_CreateJavaVM"));
    if (getCreated == nullptr || create == nullptr) throw JavaError(libjvm + " is not a JVM library");

    JavaVM* vm = nullptr;
    jsize existing = 0;
    // A JVM already running in this process is used as it is, so the class path and options given
    // here have no effect on it.
    if (getCreated(&vm, 1, &existing) == JNI_OK && existing > 0) return vm;

    // The player jar comes first, then the caller's path: keel-player.jar and a.jar:b.jar give
    // keel-player.jar:a.jar:b.jar. -Xrs makes the JVM leave signals such as SIGINT and SIGTERM to
    // the program.
    std::vector<std::string> texts = {
        "-Djava.class.path=" + playerJar + (options.classPath.empty() ? "" : ":" + options.classPath), "-Xrs"};
    texts.insert(texts.end(), options.options.begin(), options.options.end());
    std::vector<JavaVMOption> jvmOptions;
    // The options point into texts, so texts must neither change nor go away until create returns.
    for (std::string& text : texts) jvmOptions.push_back({text.data(), nullptr});
    // JNI_FALSE makes an option that the JVM does not recognize fail the start instead of being
    // skipped.
    JavaVMInitArgs args{kJniVersion, static_cast<jint>(jvmOptions.size()), jvmOptions.data(), JNI_FALSE};
    void* env = nullptr;
    if (const jint status = create(&vm, &env, &args); status != JNI_OK)
        throw JavaError("the JVM did not start (JNI error " + std::to_string(status) + ")");
    return vm;
}

}  // namespace

struct JniBridge::Impl {
    JavaVM* vm;
};

std::shared_ptr<JniBridge> JniBridge::Embedded(const JvmOptions& options) {
    static std::mutex starting;
    static std::shared_ptr<JniBridge> embedded;
    std::lock_guard lock(starting);
    // The first successful call decides the options; later calls get the same bridge and theirs
    // are ignored. A failed start throws and leaves embedded empty, so the next call tries again.
    if (!embedded) embedded = std::make_shared<JniBridge>(StartJvm(options));
    return embedded;
}

JniBridge::JniBridge(JavaVM_* vm) : impl_(std::make_unique<Impl>(Impl{vm})) {
    static std::once_flag once;
    // The table is published before RegisterNatives, whose error reporting reads it. If a step
    // throws, call_once leaves the flag unset and the next constructor repeats the setup, keeping
    // a table that was already loaded.
    std::call_once(once, [vm] {
        JNIEnv* env = EnvOf(vm);
        static Reflection loaded = LoadReflection(env);
        reflection = &loaded;
        RegisterNatives(env);
    });
}

JniBridge::~JniBridge() = default;

// Searches the public constructors afresh on each call, since only methods are cached, and takes
// the first that fits, as ResolveMethod does.
JavaObject JniBridge::New(std::string_view className, std::span<const JavaValue> args) {
    JNIEnv* env = EnvOf(impl_->vm);
    LocalFrame frame(env);
    jclass type = FindClass(env, className);
    auto constructors = static_cast<jobjectArray>(env->CallObjectMethod(type, reflection->getConstructors));
    ThrowPending(env, "Class.getConstructors");
    const jsize count = env->GetArrayLength(constructors);
    for (jsize i = 0; i < count; ++i) {
        LocalFrame candidate(env);
        jobject constructor = env->GetObjectArrayElement(constructors, i);
        auto parameters =
            static_cast<jobjectArray>(env->CallObjectMethod(constructor, reflection->constructorParameters));
        if (!FitsAll(env, Parameters(env, parameters), args)) continue;
        const std::vector<jvalue> values = Arguments(env, args);
        jobject made = env->NewObjectA(type, env->FromReflectedMethod(constructor), values.data());
        ThrowPending(env, "new " + std::string(className));
        // JniObject takes its global reference here, before the candidate's frame closes and
        // releases made.
        return JavaObject(std::make_shared<JniObject>(impl_->vm, env, made));
    }
    ThrowPending(env, "Java reflection");
    throw JavaError("no Java constructor " + Describe(className, "<init>", args));
}

JavaValue JniBridge::Call(const JavaObject& object, std::string_view method, std::span<const JavaValue> args) {
    if (object.IsNull()) throw JavaError("Java method " + std::string(method) + " called on a null object");
    JNIEnv* env = EnvOf(impl_->vm);
    LocalFrame frame(env);
    // This is the handle's own global reference, kept alive by object for the length of the call.
    jobject self = ObjectOf(object);
    jclass type = env->GetObjectClass(self);
    const std::string className = ClassNameOf(env, type);
    // The search uses the runtime class, so methods that a subclass adds are found even when Java
    // returned the object under a base type.
    const Method found = FindMethod(env, type, className, method, false, args);
    const std::vector<jvalue> values = Arguments(env, args);
    // Gives CallTyped the instance forms under the same four names that CallStatic uses. It keeps
    // a bare pointer to the arguments, so values must outlive it.
    struct {
        JNIEnv* env;
        jobject self;
        jmethodID id;
        const jvalue* values;
        void Void() const { env->CallVoidMethodA(self, id, values); }
        jboolean Boolean() const { return env->CallBooleanMethodA(self, id, values); }
        jint Int() const { return env->CallIntMethodA(self, id, values); }
        jobject Object() const { return env->CallObjectMethodA(self, id, values); }
    } calls{env, self, found.id, values.data()};
    return CallTyped(impl_->vm, env, found, className + "." + std::string(method), calls);
}

JavaValue JniBridge::CallStatic(std::string_view className, std::string_view method, std::span<const JavaValue> args) {
    JNIEnv* env = EnvOf(impl_->vm);
    LocalFrame frame(env);
    jclass type = FindClass(env, className);
    // Resolved before the arguments are converted, so a missing method creates no Java strings.
    const Method found = FindMethod(env, type, className, method, true, args);
    const std::vector<jvalue> values = Arguments(env, args);
    // The static forms take the class where the instance forms take the object.
    struct {
        JNIEnv* env;
        jclass type;
        jmethodID id;
        const jvalue* values;
        void Void() const { env->CallStaticVoidMethodA(type, id, values); }
        jboolean Boolean() const { return env->CallStaticBooleanMethodA(type, id, values); }
        jint Int() const { return env->CallStaticIntMethodA(type, id, values); }
        jobject Object() const { return env->CallStaticObjectMethodA(type, id, values); }
    } calls{env, type, found.id, values.data()};
    return CallTyped(impl_->vm, env, found, std::string(className) + "." + std::string(method), calls);
}

JavaValue JniBridge::GetStatic(std::string_view className, std::string_view field) {
    JNIEnv* env = EnvOf(impl_->vm);
    LocalFrame frame(env);
    jclass type = FindClass(env, className);
    const std::string what = std::string(className) + "." + std::string(field);
    // Class.getField finds public fields, inherited ones included, and throws when there is none,
    // so the exception serves as the answer.
    jobject reflected = env->CallObjectMethod(type, reflection->getField, JavaString(env, field));
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
        throw JavaError("no Java field " + what);
    }
    // getField also returns instance fields, whose ids must not reach the GetStatic functions
    // below.
    if ((env->CallIntMethod(reflected, reflection->fieldModifiers) & kStaticModifier) == 0)
        throw JavaError("the Java field " + what + " is not static");
    auto fieldType = static_cast<jclass>(env->CallObjectMethod(reflected, reflection->fieldType));
    const bool primitive = env->CallBooleanMethod(fieldType, reflection->isPrimitive) != JNI_FALSE;
    const std::string typeName = primitive ? ClassNameOf(env, fieldType) : std::string();
    jfieldID id = env->FromReflectedField(reflected);
    // A reference field such as currentActivity goes through Result and comes back as null, text
    // or a new handle. Of the primitives, int and boolean are carried; a long field ends in the
    // throw below.
    if (!primitive) {
        jobject value = env->GetStaticObjectField(type, id);
        ThrowPending(env, what);
        return Result(impl_->vm, env, value);
    }
    if (typeName == "int") return JavaValue(static_cast<int32_t>(env->GetStaticIntField(type, id)));
    if (typeName == "boolean") return JavaValue(env->GetStaticBooleanField(type, id) != JNI_FALSE);
    throw JavaError("the Java field " + what + " is of type " + typeName + ", which the bridge does not carry");
}

void JniBridge::RequireClass(std::string_view className) {
    JNIEnv* env = EnvOf(impl_->vm);
    // The lookup is wanted for its exception alone; this frame releases the class reference it
    // makes.
    LocalFrame frame(env);
    (void)FindClass(env, className);
}

JavaObject JniBridge::Runnable(std::function<void()> task) {
    jlong id = 0;
    {
        // The task is in the table before the Java object exists, so a run that follows at once
        // finds it. The lock covers just the table and is free again during the JNI calls.
        std::lock_guard lock(RunnableTasks().mutex);
        id = RunnableTasks().next++;
        RunnableTasks().byId.emplace(id, std::move(task));
    }
    JNIEnv* env = EnvOf(impl_->vm);
    LocalFrame frame(env);
    jclass type = FindClass(env, "keel.player.NativeRunnable");
    jmethodID constructor = env->GetMethodID(type, "<init>", "(J)V");
    ThrowPending(env, "NativeRunnable(long)");
    // NewObject is variadic and reads a 64-bit value for J, so the number must be passed as a
    // jlong.
    jobject runnable = env->NewObject(type, constructor, id);
    ThrowPending(env, "new NativeRunnable");
    return JavaObject(std::make_shared<JniObject>(impl_->vm, env, runnable));
}

}  // namespace keel::engine
