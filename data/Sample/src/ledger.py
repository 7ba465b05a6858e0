"""원장: 모든 금액 변화를 복식부기로 기록해요."""

from dataclasses import dataclass


@dataclass(frozen=True)
class Entry:
    account: str
    amount: int  # 원 단위, 들어오면 양수 나가면 음수


def record(db, payment_id, entries):
    # 차변과 대변의 합은 언제나 0이어야 해요. 맞지 않으면 아무것도 기록하지 않아요.
    if sum(e.amount for e in entries) != 0:
        raise ValueError("원장 기록의 합이 0이 아니에요")
    with db.transaction():
        for e in entries:
            db.insert("ledger_entries", payment_id=payment_id, account=e.account, amount=e.amount)


def reverse(db, payment_id, entries):
    # 기록은 고치지 않아요. 반대 부호의 기록을 하나 더 남겨서 바로잡아요.
    record(db, payment_id, [Entry(e.account, -e.amount) for e in entries])
