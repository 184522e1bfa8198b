/*
 * Keeps the sound server's latest microphone state in a shared Listing. A client on its own loop
 * asks for the server's info, then for its source list, picks a microphone and stores the result;
 * a change notice or a new connection starts another round. Readers copy the stored values under a
 * mutex, and the first use creates the watch. Followers are called from store() when the chosen
 * microphone's name changes.
 */
#include "platform/audio/audio_devices.h"

#include "platform/audio/pulse_connection.h"
#include "platform/audio/pulse_loop.h"

#include <QPromise>

#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/subscribe.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

namespace somvale::AudioDevices {

namespace {

// What the watch last learnt: written on its loop's thread, read from any.
struct Listing {
    // Guards inputs and microphone only; the followers and their last number have followersMutex.
    std::mutex mutex;
    Inputs inputs = Inputs::unknown;
    std::optional<Source> microphone;
    std::atomic<bool> answered = false;
    QPromise<void> firstAnswer;
    // Held while the followers are told, so that none is told once unfollowed.
    std::mutex followersMutex;
    std::map<std::uint64_t, std::function<void()>> followers;
    std::uint64_t lastFollower = 0;

    Listing() { firstAnswer.start(); }

    void store(Inputs newInputs, std::optional<Source> newMicrophone) {
        bool changed = false;
        {
            std::lock_guard lock(mutex);
            inputs = newInputs;
            // Only names are compared, so a new rate or description under the same name is stored
            // without telling the followers. This must come before the move below, which replaces
            // the old value.
            changed = (microphone ? microphone->name : QByteArray()) != (newMicrophone ? newMicrophone->name : QByteArray());
            microphone = std::move(newMicrophone);
        }
        // Unknown does not count as an answer. exchange() lets only the first known state through,
        // so the promise is finished once.
        if (newInputs != Inputs::unknown && !answered.exchange(true))
            firstAnswer.finish();
        if (changed) {
            // The state mutex is free again here, so a follower may call microphone() or inputs().
            // It must not follow or unfollow from inside its call, since both take the mutex held
            // here.
            std::lock_guard lock(followersMutex);
            for (const auto& [id, follower] : followers)
                follower();
        }
    }
};

// The watch's client of the sound server, on the watch's loop only. One listing runs at a time; a
// change notice during one asks for another after it.
class SourceClient {
public:
    SourceClient(pa_mainloop_api* api, std::shared_ptr<Listing> listing)
        : m_listing(std::move(listing))
        , m_connection(api, {},
                       {[this](pa_context* context) { ready(context); },
                        [this](PulseConnection::Loss loss, const QString&) {
                            forget();
                            // A server that took no calls may still have its microphones; one that
                            // refused or went has none to record from.
                            if (loss == PulseConnection::Loss::unanswered)
                                m_listing->store(Inputs::unknown, std::nullopt);
                            else
                                m_listing->store(Inputs::absent, std::nullopt);
                        },
                        [this](const QString&) { m_listing->store(Inputs::unknown, std::nullopt); }}) {}
    // The callbacks hold a raw pointer to this object, so it must stay at one address.
    SourceClient(const SourceClient&) = delete;
    SourceClient& operator=(const SourceClient&) = delete;

    void start() { m_connection.open(); }

private:
    // Drops a round cut short by a lost connection. If m_busy stayed set, every later refresh()
    // would only set m_again and no listing would start.
    void forget() {
        m_busy = false;
        m_again = false;
        m_sources.clear();
    }

    void ready(pa_context* context) {
        forget();
        // Notices are asked for before the first listing, so a change during that listing leads to
        // another one.
        followServerEvents(context, PA_SUBSCRIPTION_MASK_SOURCE, &SourceClient::changed, this);
        refresh();
    }

    void refresh() {
        pa_context* context = m_connection.context();
        if (!context || pa_context_get_state(context) != PA_CONTEXT_READY)
            return;
        // Notices during a round are folded into one flag: five of them cause one further listing,
        // not five.
        if (m_busy) {
            m_again = true;
            return;
        }
        m_busy = true;
        m_sources.clear();
        m_connection.expect(QStringLiteral("the sound server did not answer a question about its microphones"));
        // Releasing the operation does not cancel it; the callback still comes. Null means the
        // question could not be sent.
        if (pa_operation* operation = pa_context_get_server_info(context, &SourceClient::serverInfo, this))
            pa_operation_unref(operation);
        else
            m_connection.fail(m_connection.reason());
    }

    // Ends a round, answered or failed. Without a value in `inputs` the Listing stays as it was,
    // so a failed question does not erase a known microphone.
    void finishListing(std::optional<Inputs> inputs, std::optional<Source> microphone) {
        m_connection.satisfied();
        m_busy = false;
        if (inputs)
            m_listing->store(*inputs, std::move(microphone));
        // The flag is cleared as it is read and m_busy is already false, so refresh() starts a
        // real round.
        if (std::exchange(m_again, false))
            refresh();
    }

    // A question that failed for want of an answer keeps the server's last word: it is not
    // answering, which the connection's deadline has said already.
    void questionFailed(pa_context* context) {
        if (pa_context_errno(context) == PA_ERR_TIMEOUT)
            finishListing(Inputs::unknown, std::nullopt);
        else
            finishListing(std::nullopt, std::nullopt);
    }

    // A new default source arrives as a server event, not a source event, and can change the pick
    // while the sources stay the same.
    static void changed(pa_context*, pa_subscription_event_type_t type, uint32_t, void* self) {
        const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        if (facility == PA_SUBSCRIPTION_EVENT_SOURCE || facility == PA_SUBSCRIPTION_EVENT_SERVER)
            static_cast<SourceClient*>(self)->refresh();
    }

    static void serverInfo(pa_context* context, const pa_server_info* info, void* self) {
        auto* client = static_cast<SourceClient*>(self);
        if (!info) {
            client->questionFailed(context);
            return;
        }
        // The server's info is valid only during this callback, so the name is copied for pick(),
        // which runs once the list is complete.
        client->m_defaultName = QByteArray(info->default_source_name ? info->default_source_name : "");
        if (pa_operation* operation = pa_context_get_source_info_list(context, &SourceClient::sourceInfo, self))
            pa_operation_unref(operation);
        else
            client->questionFailed(context);
    }

    // Runs once for each source with `last` 0, then once with `last` above 0 at the end of the
    // list; below 0 the listing failed. The pick waits for the end because the default source may
    // come anywhere in the list.
    static void sourceInfo(pa_context* context, const pa_source_info* info, int last, void* self) {
        auto* client = static_cast<SourceClient*>(self);
        if (last < 0) {
            client->questionFailed(context);
            return;
        }
        if (last > 0) {
            std::optional<Source> microphone = pick(client->m_defaultName, client->m_sources);
            const Inputs inputs = microphone ? Inputs::present : Inputs::absent;
            client->finishListing(inputs, std::move(microphone));
            return;
        }
        if (!info)
            return;
        client->m_sources.push_back(Source{QByteArray(info->name ? info->name : ""),
                                           info->monitor_of_sink != PA_INVALID_INDEX,
                                           static_cast<double>(info->sample_spec.rate),
                                           int(info->sample_spec.channels),
                                           QString::fromUtf8(info->description ? info->description : "")});
    }

    std::shared_ptr<Listing> m_listing;
    bool m_busy = false;
    bool m_again = false;
    QByteArray m_defaultName;
    std::vector<Source> m_sources;
    PulseConnection m_connection; // last: it goes first, while its handlers still have their object
};

// Made once and never deleted: readers on any thread may meet it up to the process's end.
struct Watch {
    std::shared_ptr<Listing> listing = std::make_shared<Listing>();
    std::shared_ptr<std::unique_ptr<SourceClient>> client = std::make_shared<std::unique_ptr<SourceClient>>();
    // Declared after `client` and `listing`, which the lambda copies while the members are being
    // initialised. The shared holder lets the posted function below fill in the client and this
    // one destroy it.
    PulseLoop loop{"somvale-sources", [client = client, listing = listing] {
                       client->reset();
                       listing->store(Inputs::unknown, std::nullopt);
                   }};

    Watch() {
        loop.post([client = client, listing = listing](pa_mainloop_api* api) {
            *client = std::make_unique<SourceClient>(api, listing);
            (*client)->start();
        });
        // Without a loop there is nobody to ask: that is the answer.
        if (!loop.isRunning())
            listing->store(Inputs::absent, std::nullopt);
    }
};

Watch& theWatch() {
    // Initialising a local static is thread-safe, so simultaneous first callers still get a single
    // watch.
    static Watch* watch = new Watch;
    return *watch;
}

} // namespace

// A usable default wins wherever it stands; otherwise list order decides. If the default is a
// monitor and the list holds that monitor, mic1 and mic2, the result is mic1.
std::optional<Source> pick(const QByteArray& defaultName, const std::vector<Source>& sources) {
    const auto usable = [](const Source& source) {
        return !source.isMonitor && source.sampleRate > 0 && source.channelCount > 0;
    };
    for (const Source& source : sources)
        if (source.name == defaultName && usable(source))
            return source;
    for (const Source& source : sources)
        if (usable(source))
            return source;
    return std::nullopt;
}

void watch() {
    (void)theWatch();
}

Inputs inputs() {
    Listing& listing = *theWatch().listing;
    std::lock_guard lock(listing.mutex);
    return listing.inputs;
}

bool hasInput() {
    return inputs() == Inputs::present;
}

std::optional<Source> microphone() {
    Listing& listing = *theWatch().listing;
    std::lock_guard lock(listing.mutex);
    return listing.microphone;
}

std::uint64_t followMicrophone(std::function<void()> handler) {
    Listing& listing = *theWatch().listing;
    std::lock_guard lock(listing.followersMutex);
    // The number is raised before use, so the first follower gets 1, and unfollowing does not free
    // a number for reuse.
    listing.followers.emplace(++listing.lastFollower, std::move(handler));
    return listing.lastFollower;
}

void unfollowMicrophone(std::uint64_t id) {
    Listing& listing = *theWatch().listing;
    // Waits for a round of follower calls in progress, so the handler is not running once this
    // returns.
    std::lock_guard lock(listing.followersMutex);
    listing.followers.erase(id);
}

QFuture<void> firstAnswer() {
    return theWatch().listing->firstAnswer.future();
}

} // namespace somvale::AudioDevices
