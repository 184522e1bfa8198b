// The cloud call and the bookkeeping around it: circuit, failed rounds, quota retries, relay quota.
#include "controller/guard_model.h"

#include "controller/circuit_store.h"
#include "controller/cloud_call.h"
#include "controller/cloud_failures.h"
#include "devices/capture_error.h"
#include "policies/health_math.h"

namespace somvale {

QCoro::Task<CloudClassification> GuardModel::classifyCloud(QByteArray jpeg, CancelToken cancel) {
    const Life alive = life();
    CloudRoute route = CloudRoute::current(*m_deps.info, *m_deps.preferences);
    // The fallback line is written only while the model is still there to write it.
    auto beforeFallback = [this, alive] {
        if (alive.expired())
            return false;
        record(l10n().relayFallback());
        return true;
    };
    auto call = somvale::classifyCloud(std::move(jpeg), std::move(route), m_deps.relay, m_deps.direct,
                                       beforeFallback, std::move(cancel));
    CloudClassification answer = co_await call;
    co_return answer;
}

CloudCircuitState GuardModel::loadCircuit() {
    return m_circuit.load(reading());
}

void GuardModel::saveCircuit(const CloudCircuitState& state) {
    switch (m_circuit.save(state, reading())) {
    case CircuitStore::Flip::opened:
        record(l10n().circuitOpened(), QStringLiteral("circuit"));
        break;
    case CircuitStore::Flip::closed:
        record(l10n().circuitClosed(), QStringLiteral("circuit"));
        break;
    case CircuitStore::Flip::none:
        break;
    }
}

void GuardModel::noteRoundError(const std::exception_ptr& error) {
    // A relay failure updates the stored quota first.
    const std::optional<RelayHTTPError> http = absorbRelayFailure(error);
    // A quota refusal is a judgment, not a failure.
    if (CloudFailures::isClassifyQuotaRefusal(error)) {
        noteQuotaRetry(http);
        return;
    }
    // Any other error is a failed round: note, record, score and guard health.
    ++m_consecutiveFailures;
    m_lastRoundFailure = error;
    const L10n text = l10n();
    const QString message = text.failureMessage(error);
    setRoundNote(message);
    const QString code = CloudFailures::cycleErrorCode(error, http);
    recordRound(message, std::nullopt, code, http ? std::optional<std::int64_t>(http->status) : std::nullopt,
                http ? http->sleepDay : std::nullopt);
    setHealth(HealthMath::score(std::nullopt, std::nullopt, m_consecutiveFailures));
    noteJudgmentFailure(error);
}

// A round that ended without a judgment: three within 30 s trip the guard once, with its alert.
void GuardModel::noteJudgmentFailure(const std::exception_ptr& error) {
    const GuardHealthStep step = GuardHealthPolicy::onJudgmentFailure(m_guardHealth, steadyNow());
    m_guardHealth = step.state;
    if (step.justTripped) {
        const L10n text = l10n();
        const QString message = error ? text.failureMessage(error) : text.circuitLocal();
        setRoundNote(text.guardFailedTitle() + QLatin1Char(' ') + message);
        alertGuard({NightReach::GuardAlert::Cause::failing, error});
        // The home screen says why in words until stills are judged again.
        followReach();
    }
}

void GuardModel::noteQuotaRetry(const std::optional<RelayHTTPError>& http) {
    setRoundNote(std::nullopt);
    markJudgment(steadyNow());
    recordRound(l10n().gatewayQuotaRetry(), std::nullopt, QStringLiteral("quota_retry"),
                http ? std::optional<std::int64_t>(http->status) : std::nullopt,
                http ? http->sleepDay : std::nullopt);
    maybeAudioOnlyAlarm();
}

std::optional<RelayHTTPError> GuardModel::absorbRelayFailure(const std::exception_ptr& error) {
    const RelayQuotaMemory::Absorbed absorbed = m_quotaMemory.absorbFailure(error, now());
    if (absorbed.http)
        publishQuota();
    writeQuotaNotice(absorbed.notice);
    return absorbed.http;
}

void GuardModel::rememberClassificationQuota(const CloudClassification& answer) {
    if (!answer.quota)
        return;
    const RelayQuotaMemory::Notice notice = m_quotaMemory.rememberClassification(answer, now());
    publishQuota();
    writeQuotaNotice(notice);
}

void GuardModel::writeQuotaNotice(RelayQuotaMemory::Notice notice) {
    switch (notice) {
    case RelayQuotaMemory::Notice::usedUp:
        if (const auto& quota = m_quotaMemory.quota())
            record(l10n().gatewayQuotaSoftEmpty(*quota), QStringLiteral("quota"));
        break;
    case RelayQuotaMemory::Notice::unknownLimit:
        record(l10n().gatewayQuotaSoftUnknown(), QStringLiteral("quota"));
        break;
    case RelayQuotaMemory::Notice::none:
        break;
    }
}

bool GuardModel::imageDonationEnabled() const {
    return somvale::imageDonationEnabled(*m_deps.preferences);
}

} // namespace somvale
